// Test helper: an RTSP stream seen through ffprobe and ffmpeg.
#include "tests/support/rtsp_probe.h"

#include <stdlib.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include "tests/support/child_process.h"

namespace {

// `name` in one of PATH's folders, "" when none has it.
std::string InPath(const std::string &name) {
    // An empty PATH entry, as between the colons of "/a::/b", is skipped by end > start, so the
    // working folder is never searched. With "/usr/bin:/bin" the first colon is at 8, the next
    // round starts at 9 and ends at 13, and start then becomes 14, past the size, which ends the
    // loop.
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace

bool Rtsp_ToolsPresent() {
    // ffmpeg is tried only after ffprobe has exited with 0; the text both print is collected but
    // not looked at.
    std::string out;
    return Child_Run({"ffprobe", "-version"}, &out, nullptr, 10000) == 0 &&
           Child_Run({"ffmpeg", "-version"}, &out, nullptr, 10000) == 0;
}

RtspStreamInfo Rtsp_Probe(const std::string &url, const std::string &transport, int timeoutMs) {
    RtspStreamInfo info;
    std::string out;
    // The exit code is kept for the caller but does not decide whether the output is parsed, so a
    // failed run can still fill some of the fields.
    info.status =
        Child_Run({"ffprobe", "-v", "error", "-rtsp_transport", transport, "-select_streams", "v:0",
                   "-show_entries", "stream=codec_name,profile,width,height,r_frame_rate", "-of",
                   "json", url},
                  &out, &info.error, timeoutMs);
    // Empty or broken output parses to null. The cJSON getters and type checks accept null, so
    // each field then keeps its default and no check is needed at every step.
    cJSON *doc = cJSON_Parse(out.c_str());
    const cJSON *stream = cJSON_GetArrayItem(cJSON_GetObjectItem(doc, "streams"), 0);
    const cJSON *codec = cJSON_GetObjectItem(stream, "codec_name");
    const cJSON *width = cJSON_GetObjectItem(stream, "width");
    const cJSON *height = cJSON_GetObjectItem(stream, "height");
    const cJSON *rate = cJSON_GetObjectItem(stream, "r_frame_rate");
    const cJSON *profile = cJSON_GetObjectItem(stream, "profile");
    if (cJSON_IsString(codec)) info.codec = codec->valuestring;
    if (cJSON_IsString(profile)) info.profile = profile->valuestring;
    if (cJSON_IsNumber(width)) info.width = width->valueint;
    if (cJSON_IsNumber(height)) info.height = height->valueint;
    if (cJSON_IsString(rate)) info.frameRate = rate->valuestring;
    // The strings were copied into info above; codec, rate and the other nodes belong to doc and
    // are gone after this.
    cJSON_Delete(doc);
    return info;
}

RtspRate Rtsp_MeasureRate(const std::string &url, int pictures, int timeoutMs) {
    RtspRate rate;
    std::string out;
    // The interval "%+#50" makes ffprobe stop after 50 packets, which is what ends the run on a
    // live stream. Packets are read without decoding, so the sizes are those of the coded
    // pictures.
    rate.status =
        Child_Run({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
                   "-read_intervals", "%+#" + std::to_string(pictures), "-show_entries",
                   "stream=codec_name,profile:packet=pts_time,size", "-of", "json", url},
                  &out, &rate.error, timeoutMs);
    cJSON *doc = cJSON_Parse(out.c_str());
    const cJSON *stream = cJSON_GetArrayItem(cJSON_GetObjectItem(doc, "streams"), 0);
    const cJSON *codec = cJSON_GetObjectItem(stream, "codec_name");
    const cJSON *profile = cJSON_GetObjectItem(stream, "profile");
    if (cJSON_IsString(codec)) rate.codec = codec->valuestring;
    if (cJSON_IsString(profile)) rate.profile = profile->valuestring;
    // Sizes and timestamps of the pictures that have one (the first after
    // the connection may come without); the span runs to one picture past
    // the last, so n pictures at f a second span n / f seconds.
    double first = -1, last = -1, bytes = 0;
    // Counts only the packets that have both a time and a size, so that the count, the bytes and
    // the span all describe the same pictures.
    int timed = 0;
    const cJSON *packet;
    cJSON_ArrayForEach(packet, cJSON_GetObjectItem(doc, "packets")) {
        const cJSON *pts = cJSON_GetObjectItem(packet, "pts_time");
        const cJSON *size = cJSON_GetObjectItem(packet, "size");
        if (!cJSON_IsString(pts) || !cJSON_IsString(size)) continue;
        char *end = nullptr;
        const double t = strtod(pts->valuestring, &end);
        // strtod leaves end at the start when the text holds no number; counting such a packet
        // would put a false time 0 into the span.
        if (end == pts->valuestring) continue;
        if (timed == 0) first = t;
        last = t;
        bytes += atof(size->valuestring);
        timed++;
    }
    cJSON_Delete(doc);
    rate.pictures = timed;
    // 50 pictures at 25 a second have timestamps 1.96 s apart from first to last; 1.96 * 50 / 49
    // gives 2 s, and 250000 bytes over that are 1000 kbit/s. With fewer than two timed pictures,
    // or no time between them, both results stay 0 and nothing is divided by zero.
    if (timed >= 2 && last > first) {
        rate.seconds = (last - first) * timed / (timed - 1);
        rate.kbitPerS = bytes * 8 / rate.seconds / 1000;
    }
    return rate;
}

std::vector<uint8_t> Rtsp_GrabLuma(const std::string &url, int width, int height, int timeoutMs) {
    std::string out;
    const int rc = Child_Run({"ffmpeg", "-v", "error", "-rtsp_transport", "tcp", "-i", url,
                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                             &out, nullptr, timeoutMs);
    // Gray raw video is one byte a pixel without padding, so a 640 x 480 picture must be exactly
    // 307200 bytes. Callers can index the result by width and height once they know it is not
    // empty.
    if (rc != 0 || out.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

pid_t Rtsp_StartViewer(const std::string &url, int seconds, const std::string &logPath) {
    const std::string ffmpeg = InPath("ffmpeg");
    // Found before spawning, so that a missing ffmpeg is told by -1 and not by a child that ends
    // at once.
    if (ffmpeg.empty()) return -1;
    return Child_Spawn(ffmpeg,
                       {"-v", "error", "-rtsp_transport", "tcp", "-i", url, "-t",
                        std::to_string(seconds), "-f", "null", "-"},
                       Child_Env({}), "/dev/null", logPath);
}
