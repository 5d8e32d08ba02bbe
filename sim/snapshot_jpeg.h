// The camera's snapshot picture: one frame of the virtual camera's test
// picture (the one camrtsp streams) as a JPEG, encoded with libjpeg-turbo.
// Used by camsim's snapshot URI.
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

// What a snapshot shows of the stream it is taken from.
struct SnapshotView {
    int width = 0;
    int height = 0;
    int fps = 0;
    int bitrateKbps = 0;
    std::string cameraName;
    time_t localSeconds = 0;  // the camera's local time as seconds since the epoch
};

// The text lines of the picture: camera name, time, "WxH Nfps Nkbit/s".
std::vector<std::string> SnapshotJpeg_Lines(const SnapshotView &view);

// True when this build can encode JPEG pictures (libjpeg-turbo was found).
bool SnapshotJpeg_Available(void);

// The JPEG (4:2:0, quality 85) of one frame of the view's size; empty with
// the reason in *error for a size the picture cannot have or a failed
// encoding.
std::vector<uint8_t> SnapshotJpeg_Encode(const SnapshotView &view, std::string *error);
