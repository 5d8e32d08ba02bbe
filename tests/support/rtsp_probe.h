// Test helper: looks at an RTSP stream with Debian's ffprobe and ffmpeg, as
// a client would. Used by the RTSP tests (and any test that follows a
// stream URL from GetStreamUri).
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

// The video stream as ffprobe reports it.
struct RtspStreamInfo {
    int status = -1;      // ffprobe's exit code; -1 when it did not run or timed out
    std::string codec;    // "h264", "hevc"
    std::string profile;  // "Main", "High", "Constrained Baseline"
    int width = 0;
    int height = 0;
    std::string frameRate;  // "25/1"
    std::string error;      // ffprobe's standard error
};

// True when ffprobe and ffmpeg can be run.
bool Rtsp_ToolsPresent();
// `transport` is "tcp" (RTP inside the RTSP connection) or "udp".
RtspStreamInfo Rtsp_Probe(const std::string &url, const std::string &transport = "tcp",
                          int timeoutMs = 30000);
// The stream's bit rate as ffprobe reads it: the sizes of `pictures`
// consecutive coded pictures over the time their timestamps span.
struct RtspRate {
    int status = -1;  // ffprobe's exit code; -1 when it did not run or timed out
    std::string codec;
    std::string profile;
    int pictures = 0;     // pictures read
    double seconds = 0;   // from the first picture's timestamp to one after the last
    double kbitPerS = 0;  // 1000 bits a second
    std::string error;
};
RtspRate Rtsp_MeasureRate(const std::string &url, int pictures, int timeoutMs = 60000);

// The first decoded picture as 8-bit luma, width x height bytes; empty when
// nothing was decoded or the picture has another size.
std::vector<uint8_t> Rtsp_GrabLuma(const std::string &url, int width, int height,
                                   int timeoutMs = 30000);

// A viewer that stays: ffmpeg reading `url` over TCP for `seconds` and
// discarding the pictures, output in `logPath`. Its pid (end it with
// Child_End), -1 when ffmpeg is not found.
pid_t Rtsp_StartViewer(const std::string &url, int seconds, const std::string &logPath);
