// camsim's media area: video encoder attributes and capabilities, video
// input, I-frame requests, snapshots, the RTSP server. Used by camsim's URI
// dispatch and fresh state.
#include "sim/camsim_area.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// ---- snapshots ----------------------------------------------------------

// A real baseline JPEG: 320x240, one grey component, every 8x8 block flat
// mid-grey. The one-symbol Huffman tables make each block two zero bits.
std::string GreyJpeg() {
    const int w = 320, h = 240;
    std::string j;
    auto u16 = [&j](int v) {
        j.push_back(static_cast<char>((v >> 8) & 0xff));
        j.push_back(static_cast<char>(v & 0xff));
    };
    j += std::string("\xff\xd8", 2);  // SOI
    j += std::string("\xff\xdb", 2);  // DQT
    u16(67);
    j.push_back(0);
    j += std::string(64, '\x01');
    j += std::string("\xff\xc0", 2);  // SOF0
    u16(11);
    j.push_back(8);
    u16(h);
    u16(w);
    j += std::string("\x01\x01\x11\x00", 4);
    for (int tableClass = 0; tableClass < 2; tableClass++) {  // DHT: DC 0, AC 0
        j += std::string("\xff\xc4", 2);
        u16(20);
        j.push_back(static_cast<char>(tableClass << 4));
        j.push_back(1);  // one code of length 1
        j += std::string(15, '\0');
        j.push_back(0);  // DC category 0 / AC end of block
    }
    j += std::string("\xff\xda", 2);  // SOS
    u16(8);
    j += std::string("\x01\x01\x00\x00\x3f\x00", 6);
    j += std::string(static_cast<size_t>(w / 8 * h / 8 * 2 / 8), '\0');
    j += std::string("\xff\xd9", 2);  // EOI
    return j;
}

// Takes a picture: writes a JPEG file and answers its path, as the camera's
// encoder does.
int SnapGet(CamsimUriContext *ctx, const std::string &path, const std::string &, const cJSON *,
            WireDoc *out, std::string *describe) {
    std::string lower;
    for (char c : path) lower.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    int dev = -1, chn = -1, stream = -1;
    char tail = 0;
    if (sscanf(lower.c_str(), "/boardsys/snap/device%d/channel%d/stream%d%c", &dev, &chn, &stream,
               &tail) != 3 ||
        dev < 0 || dev > 15 || chn < 0 || chn > 15 || stream < 0 || stream > 2) {
        *describe = "No such Uri";
        return CAMSIM_CODE_NO_URI;
    }
    std::string dir = ctx->settings->snapDir;
    if (dir.empty()) {
        const std::string &state = ctx->settings->statePath;
        size_t slash = state.rfind('/');
        dir = slash == std::string::npos ? "." : state.substr(0, slash == 0 ? 1 : slash);
    }
    char name[64];
    snprintf(name, sizeof name, "/snap_%d_%d_%d.jpg", dev, chn, stream);
    std::string file = dir + name;
    std::string tmp = file + ".tmp";
    std::string jpeg = GreyJpeg();
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, jpeg.data(), jpeg.size()) == static_cast<ssize_t>(jpeg.size());
    if (fd >= 0) close(fd);
    if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
        unlink(tmp.c_str());
        *describe = "snapshot failed";
        return CAMSIM_CODE_FAILED;
    }
    out->reset(cJSON_CreateObject());
    cJSON_AddStringToObject(out->get(), "Path", file.c_str());
    return 0;
}

const char kFresh[] = R"({
 "BoardSys": {
  "Video": {
   "Attribute": {"Device0": {"Channel0": {
    "Stream0": {"Width": 1920, "Height": 1080, "Fps": 25, "Quality": 1, "Iinterval": 50,
     "BitrateCtrlMode": 0, "EncodeFormat": 1, "Profiles": 1, "Bitrate": 4096},
    "Stream1": {"Width": 704, "Height": 576, "Fps": 25, "Quality": 2, "Iinterval": 50,
     "BitrateCtrlMode": 0, "EncodeFormat": 1, "Profiles": 1, "Bitrate": 1024},
    "Stream2": {"Width": 352, "Height": 288, "Fps": 15, "Quality": 3, "Iinterval": 30,
     "BitrateCtrlMode": 0, "EncodeFormat": 0, "Profiles": 0, "Bitrate": 256}}}},
   "Ability": {"Venc": {"Device0": {"Channel0": {
    "Stream0": {"Resolution": [{"W": 1920, "H": 1080, "Fps": 25}, {"W": 1280, "H": 720, "Fps": 25}],
     "EncType": ["H264", "H265"], "FpsRange": "1-25", "BitrateRange": "512-8192",
     "Iinterval": "1-100", "EncQuality": "0-5", "Profiles": ["Baseline", "Main", "High"]},
    "Stream1": {"Resolution": [{"W": 704, "H": 576, "Fps": 25}, {"W": 640, "H": 360, "Fps": 25}],
     "EncType": ["H264", "H265"], "FpsRange": "1-25", "BitrateRange": "128-2048",
     "Iinterval": "1-100", "EncQuality": "0-5", "Profiles": ["Baseline", "Main", "High"]},
    "Stream2": {"Resolution": [{"W": 352, "H": 288, "Fps": 15}],
     "EncType": ["H264"], "FpsRange": "1-15", "BitrateRange": "64-512",
     "Iinterval": "1-100", "EncQuality": "0-5", "Profiles": ["Baseline"]}}}}},
   "ReqIFrame": {}
  },
  "VideoInput": {"Attribute": {"Device0": {"Width": 1920, "Height": 1080, "Fps": 25, "Format": 0}}},
  "Snap": {}
 },
 "MediaServer": {"Rtsp": {"Attribute": {"Rtsp": {"RtspPort": 554, "HttpPort": 80, "Auth": 1,
  "MultiCast": {"Enable": 0,
   "MainVideo": {"IP": "239.0.0.10", "Port": 40000, "TTL": 64},
   "SubVideo": {"IP": "239.0.0.11", "Port": 40002, "TTL": 64},
   "ThirdVideo": {"IP": "239.0.0.12", "Port": 40004, "TTL": 64}}}}}}
})";

const CamsimUriRow kRows[] = {
    {"/BoardSys/Video/ReqIFrame", CamsimArea_TreeGet, CamsimArea_Accept, nullptr, nullptr},
    {"/BoardSys/Snap", SnapGet, nullptr, nullptr, nullptr},
};

}  // namespace

extern const CamsimArea kCamsimAreaMedia = {"media", kFresh, kRows,
                                            sizeof(kRows) / sizeof(kRows[0])};
