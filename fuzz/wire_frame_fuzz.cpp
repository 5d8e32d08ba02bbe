// Fuzz target of the access library's frame splitter: any bytes from the
// configuration service, fed in uneven pieces, give frames, a wait for more or
// a protocol error; every frame encodes to bytes that split to the same frame.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "sim/access_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return 0;
    const char *bytes = reinterpret_cast<const char *>(data);
    WireDecoder decoder;
    // The first byte sets the piece size, as recv would cut the stream.
    const size_t piece = size > 0 ? static_cast<size_t>(data[0] % 7) + 1 : 1;
    for (size_t off = 0; off < size;) {
        const size_t n = size - off < piece ? size - off : piece;
        decoder.Feed(bytes + off, n);
        off += n;
        for (;;) {
            WireDoc frame;
            WireDecoder::Result r = decoder.Next(&frame);
            if (r == WireDecoder::kNeedMore) break;
            if (r == WireDecoder::kError) return 0;  // the connection is dropped
            if (!frame || !cJSON_IsObject(frame.get())) abort();
            std::string encoded;
            if (Wire_Encode(frame.get(), &encoded) != 0) continue;  // past the size bound
            WireDecoder again;
            again.Feed(encoded.data(), encoded.size());
            WireDoc back;
            std::string reencoded;
            if (again.Next(&back) != WireDecoder::kFrame ||
                Wire_Encode(back.get(), &reencoded) != 0)
                abort();
            if (reencoded != encoded) abort();
        }
    }
    return 0;
}
