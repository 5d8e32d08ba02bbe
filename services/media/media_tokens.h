// Media tokens: which stream a profile or configuration token names, for the
// profiles, stream and snapshot URIs, encoder configurations and I-frame
// requests. Pure text rules; called by the media handlers.
#pragma once

#include <stdint.h>

#include <string>

// Streams as device URIs count them.
constexpr int MEDIA_STREAM_MAIN = 0;
constexpr int MEDIA_STREAM_SUB = 1;
constexpr int MEDIA_STREAM_THIRD = 2;
constexpr int MEDIA_STREAM_COUNT = 3;

// Profile tokens, media1 and media2, and the names a stream is shown with.
extern const char
    *const MEDIA_PROFILE1_TOKENS[MEDIA_STREAM_COUNT];  // "CH01", "CH01_sub", "CH01_third"
extern const char *const MEDIA_STREAM_NAMES[MEDIA_STREAM_COUNT];  // "Main", "Sub", "Third"
// Section of a stream in the RTSP attributes: "MainVideo", "SubVideo", "ThirdVideo".
extern const char *const MEDIA_RTSP_SECTIONS[MEDIA_STREAM_COUNT];

// "ch01.264", "ch01_sub.264", "ch01_third.264".
const char *MediaToken_StreamPath(int stream);

// The stream of the profile a GetProfile(s) token names, letter case
// ignored: media1 tokens "CH01", "CH01_sub", "CH01_third" and media2 tokens
// "Profile2_1_1_1" ... "Profile2_1_1_3". -1 for null or any other text.
int MediaToken_ProfileStream(const char *token);

// Numbers of a "Name_%d_%d_%d" token (device, channel, stream, each counted
// from 1). With `name` given the token must start with it followed by "_"
// ("VideoEncoderToken"); with null any name without "_" goes. Numbers are
// read in order and a number that does not parse (or does not fit an int)
// ends the reading, leaving itself and the rest as they were. The count of
// numbers read, 0..3.
int MediaToken_Numbers(const char *token, const char *name, int32_t *device, int32_t *channel,
                       int32_t *stream);
