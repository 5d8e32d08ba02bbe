// camsim's media area: video encoder attributes (a change checked against
// the stream's abilities) and abilities, video input, I-frame requests,
// snapshots (a JPEG of the test picture at the stream's size), the RTSP
// server. Used by camsim's URI dispatch and fresh state.
#include "sim/camsim_area.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "sim/snapshot_jpeg.h"

namespace {

// A refusal of values the camera cannot take, as its configuration service
// answers one.
constexpr int kCodeInvalidParam = -5;

// The stream's object of "/BoardSys/<what>/Device%d/Channel%d/Stream%d" in
// the state, or null.
cJSON *StreamObject(CamsimUriContext *ctx, const char *what, int dev, int chn, int stream) {
    char path[128];
    snprintf(path, sizeof path, "/BoardSys/%s/Device%d/Channel%d/Stream%d", what, dev, chn, stream);
    return CamsimState_Find(ctx->state->Device(), path, false);
}

// Device, channel and stream of a ".../Device%d/Channel%d/Stream%d" path
// below `prefix` (letter case ignored); false for anything else.
bool StreamOfPath(const std::string &path, const char *prefix, int *dev, int *chn, int *stream) {
    std::string lower;
    for (char c : path) lower.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    std::string format = prefix;
    for (char &c : format) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    format += "/device%d/channel%d/stream%d%c";
    char tail = 0;
    return sscanf(lower.c_str(), format.c_str(), dev, chn, stream, &tail) == 3 && *dev >= 0 &&
           *dev <= 15 && *chn >= 0 && *chn <= 15 && *stream >= 0 && *stream <= 2;
}

// ---- snapshots ----------------------------------------------------------

// What the stream's picture shows: its attributes, the camera's name and local time.
SnapshotView ViewOf(CamsimUriContext *ctx, const cJSON *attr) {
    SnapshotView view;
    view.width = CamsimArea_Number(attr, "Width", 0);
    view.height = CamsimArea_Number(attr, "Height", 0);
    view.fps = CamsimArea_Number(attr, "Fps", 0);
    view.bitrateKbps = CamsimArea_Number(attr, "Bitrate", 0);
    const cJSON *name = cJSON_GetObjectItem(
        CamsimState_Find(ctx->state->Device(), "/Core/Version", false), "DeviceName");
    view.cameraName = cJSON_IsString(name) ? name->valuestring : "";
    const time_t utc = CamsimArea_Now(ctx) + static_cast<time_t>(ctx->state->ClockOffset());
    const cJSON *allTime = CamsimState_Find(ctx->state->Device(), "/Core/Time/AllTime", false);
    view.localSeconds = utc + static_cast<time_t>(CamsimTime_LocalOffsetMinutes(allTime, utc)) * 60;
    return view;
}

// Takes a picture: writes a JPEG of the stream's current size into the
// snapshot folder and answers its path, as the camera's encoder does.
int SnapGet(CamsimUriContext *ctx, const std::string &path, const std::string &, const cJSON *,
            WireDoc *out, std::string *describe) {
    int dev = -1, chn = -1, stream = -1;
    if (!StreamOfPath(path, "/BoardSys/Snap", &dev, &chn, &stream)) {
        *describe = "No such Uri";
        return CAMSIM_CODE_NO_URI;
    }
    const cJSON *attr = StreamObject(ctx, "Video/Attribute", dev, chn, stream);
    if (!cJSON_IsObject(attr)) {
        *describe = "No such stream";
        return CAMSIM_CODE_NO_URI;
    }
    std::string error;
    const std::vector<uint8_t> jpeg = SnapshotJpeg_Encode(ViewOf(ctx, attr), &error);
    if (jpeg.empty()) {
        *describe = "snapshot failed: " + error;
        return CAMSIM_CODE_FAILED;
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

// ---- encoder attributes -----------------------------------------------

// The ability's name of an encoder code, null for a code the camera has not.
const char *CodecName(int code) {
    switch (code) {
    case 0: return "H264";
    case 1: return "H265";
    case 3: return "MJPEG";
    case 8: return "H265+";
    }
    return nullptr;
}

bool ListsText(const cJSON *list, const char *text) {
    const cJSON *item;
    cJSON_ArrayForEach(item, list) {
        if (cJSON_IsString(item) && strcmp(item->valuestring, text) == 0) return true;
    }
    return false;
}

// A change of a stream's encoder, checked as the camera's encoder checks it:
// members are numbers, the resolution is one of the stream's abilities and
// so is the codec. A refusal changes nothing.
int EncoderPut(CamsimUriContext *ctx, const std::string &path, const std::string &query,
               const cJSON *data, WireDoc *out, std::string *describe) {
    int dev = -1, chn = -1, stream = -1;
    if (!StreamOfPath(path, "/BoardSys/Video/Attribute", &dev, &chn, &stream) ||
        !cJSON_IsObject(StreamObject(ctx, "Video/Attribute", dev, chn, stream))) {
        *describe = "No such Uri";
        return CAMSIM_CODE_NO_URI;
    }
    if (!cJSON_IsObject(data)) {
        *describe = "Data is not an object";
        return CAMSIM_CODE_FAILED;
    }
    const cJSON *attr = StreamObject(ctx, "Video/Attribute", dev, chn, stream);
    const cJSON *member;
    cJSON_ArrayForEach(member, data) {
        if (!cJSON_IsNumber(member)) {
            *describe = std::string(member->string ? member->string : "?") + " is not a number";
            return kCodeInvalidParam;
        }
    }
    const cJSON *ability = StreamObject(ctx, "Video/Ability/Venc", dev, chn, stream);
    const int width = CamsimArea_Number(data, "Width", CamsimArea_Number(attr, "Width", 0));
    const int height = CamsimArea_Number(data, "Height", CamsimArea_Number(attr, "Height", 0));
    bool listed = false;
    const cJSON *res;
    cJSON_ArrayForEach(res, cJSON_GetObjectItem(ability, "Resolution")) {
        listed = listed || (CamsimArea_Number(res, "W", -1) == width &&
                            CamsimArea_Number(res, "H", -1) == height);
    }
    if (!listed) {
        *describe = "Resolution not supported";
        return kCodeInvalidParam;
    }
    const int codec =
        CamsimArea_Number(data, "EncodeFormat", CamsimArea_Number(attr, "EncodeFormat", 0));
    const char *codecName = CodecName(codec);
    if (codecName == nullptr || !ListsText(cJSON_GetObjectItem(ability, "EncType"), codecName)) {
        *describe = "EncodeFormat not supported";
        return kCodeInvalidParam;
    }
    return CamsimArea_TreePut(ctx, path, query, data, out, describe);
}

const char kFresh[] = R"({
 "BoardSys": {
  "Video": {
   "Attribute": {"Device0": {"Channel0": {
    "Stream0": {"Width": 1920, "Height": 1080, "Fps": 25, "Quality": 1, "Iinterval": 50,
     "BitrateCtrlMode": 0, "EncodeFormat": 0, "Profiles": 1, "Bitrate": 4096},
    "Stream1": {"Width": 704, "Height": 576, "Fps": 25, "Quality": 2, "Iinterval": 50,
     "BitrateCtrlMode": 0, "EncodeFormat": 0, "Profiles": 1, "Bitrate": 1024},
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
    {"/BoardSys/Video/Attribute", CamsimArea_TreeGet, EncoderPut, nullptr, nullptr},
    {"/BoardSys/Snap", SnapGet, nullptr, nullptr, nullptr},
};

}  // namespace

extern const CamsimArea kCamsimAreaMedia = {"media", kFresh, kRows,
                                            sizeof(kRows) / sizeof(kRows[0])};
