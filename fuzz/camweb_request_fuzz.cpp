// Fuzz target of camweb's request reading: any bytes from the web server give
// a request, a wait for more or a refusal; the Digest header of a request
// read is parsed too. A request read keeps its body within the bound. The
// same bytes as a subscription's termination (an end or -1, never NaN) and
// as the RTSP server's log (every viewer counted at least once).
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "sim/camweb_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return 0;
    const std::string raw(reinterpret_cast<const char *>(data), size);
    CamWebRequest req;
    const int rc = CamWeb_ParseRequest(raw, &req);
    if (rc == 1) {
        if (req.body.size() > kCamWebMaxBody || req.path.empty() || req.path[0] != '/') abort();
        auto h = req.headers.find("authorization");
        std::map<std::string, std::string> params;
        if (h != req.headers.end()) CamWeb_ParseDigest(h->second, &params);
    }
    std::map<std::string, std::string> params;
    CamWeb_ParseDigest(raw, &params);
    CamWeb_SyslogPayload(raw);
    const double end = CamWeb_TerminationEnd(raw, 1800000000.0);
    if (!isfinite(end)) abort();
    for (const auto &viewer : CamWeb_StreamViewers(raw))
        if (viewer.second <= 0) abort();
    return 0;
}
