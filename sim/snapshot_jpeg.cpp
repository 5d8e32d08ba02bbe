// The camera's snapshot picture: a frame of the test picture as a JPEG.
// Used by camsim's snapshot URI.
#include "sim/snapshot_jpeg.h"

#include <stdio.h>

#include <memory>

#include "sim/test_pattern.h"

#ifdef CAMSIM_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

constexpr int kJpegQuality = 85;

#ifdef CAMSIM_HAVE_TURBOJPEG
// A TurboJPEG handle is a plain void pointer, so unique_ptr needs this deleter to own it.
struct TjHandleFree {
    void operator()(void *h) const { tjDestroy(h); }
};
// The JPEG buffer is allocated by the library and has to go back through tjFree, not free or
// delete.
struct TjBufferFree {
    void operator()(unsigned char *p) const { tjFree(p); }
};
#endif

}  // namespace

std::vector<std::string> SnapshotJpeg_Lines(const SnapshotView &view) {
    // Large enough for any values: four ints of at most 11 characters and 12 fixed ones make 56.
    char settings[96];
    snprintf(settings, sizeof settings, "%dx%d %dfps %dkbit/s", view.width, view.height, view.fps,
             view.bitrateKbps);
    return {view.cameraName, TestPattern_TimeText(view.localSeconds), settings};
}

#ifdef CAMSIM_HAVE_TURBOJPEG

bool SnapshotJpeg_Available(void) { return true; }

std::vector<uint8_t> SnapshotJpeg_Encode(const SnapshotView &view, std::string *error) {
    std::vector<uint8_t> rgb = TestPattern_Frame(view.width, view.height, TestPatternFormat::RGB24,
                                                 SnapshotJpeg_Lines(view));
    if (rgb.empty()) {
        *error = "no picture of " + std::to_string(view.width) + "x" + std::to_string(view.height);
        return {};
    }
    std::unique_ptr<void, TjHandleFree> handle(tjInitCompress());
    if (!handle) {
        *error = "tjInitCompress failed";
        return {};
    }
    unsigned char *raw = nullptr;
    unsigned long size = 0;
    // The first 0 is the pitch and means rows without padding, which is how the packed RGB24 frame
    // is laid out. With `raw` null the library allocates the output itself.
    const int rc = tjCompress2(handle.get(), rgb.data(), view.width, 0, view.height, TJPF_RGB, &raw,
                               &size, TJSAMP_420, kJpegQuality, 0);
    // Owned before rc is checked, so that a buffer left by a failed call is freed too.
    std::unique_ptr<unsigned char, TjBufferFree> jpeg(raw);
    if (rc != 0 || !jpeg) {
        *error = std::string("tjCompress2: ") + tjGetErrorStr2(handle.get());
        return {};
    }
    // Copied because the vector cannot take over memory from the library's allocator.
    return std::vector<uint8_t>(jpeg.get(), jpeg.get() + size);
}

#else

bool SnapshotJpeg_Available(void) { return false; }

std::vector<uint8_t> SnapshotJpeg_Encode(const SnapshotView &, std::string *error) {
    *error = "camsim was built without libjpeg-turbo";
    return {};
}

#endif
