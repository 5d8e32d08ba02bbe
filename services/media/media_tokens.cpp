// Media tokens: the stream a profile or configuration token names. Called by
// the media handlers.
#include "services/media/media_tokens.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <limits.h>

// This table and the four below are indexed by the MEDIA_STREAM_ numbers, so their order must stay
// main, sub, third. If MEDIA_STREAM_COUNT grows, each needs a new entry, or its last slot is a
// null pointer.
const char *const MEDIA_PROFILE1_TOKENS[MEDIA_STREAM_COUNT] = {"CH01", "CH01_sub", "CH01_third"};
const char *const MEDIA_STREAM_NAMES[MEDIA_STREAM_COUNT] = {"Main", "Sub", "Third"};
const char *const MEDIA_RTSP_SECTIONS[MEDIA_STREAM_COUNT] = {"MainVideo", "SubVideo", "ThirdVideo"};

namespace {

// The last number counts streams from 1 while the index counts from 0: "Profile2_1_1_2" is at
// index 1, the sub stream.
const char *const kProfile2Tokens[MEDIA_STREAM_COUNT] = {"Profile2_1_1_1", "Profile2_1_1_2",
                                                         "Profile2_1_1_3"};
const char *const kStreamPaths[MEDIA_STREAM_COUNT] = {"ch01.264", "ch01_sub.264", "ch01_third.264"};

// One decimal number (optional sign) at *p; false when there is none or it
// does not fit an int. Leading white space is skipped, as sscanf's %d does.
bool ReadInt(const char **p, int32_t *out) {
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long v = strtol(*p, &end, 10);
    // An unmoved end means no digits were found. The limits matter where long is wider than 32
    // bits; ERANGE covers numbers too big for long itself. On failure neither *p nor *out changes.
    if (end == *p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    *p = end;
    return true;
}

}  // namespace

const char *MediaToken_StreamPath(int stream) {
    // An index outside 0..2 falls back to the main stream's path, so the table is never read out
    // of bounds.
    return kStreamPaths[stream >= 0 && stream < MEDIA_STREAM_COUNT ? stream : MEDIA_STREAM_MAIN];
}

int MediaToken_Numbers(const char *token, const char *name, int32_t *device, int32_t *channel,
                       int32_t *stream) {
    if (token == nullptr) {
        return 0;
    }
    const char *p = token;
    if (name != nullptr) {
        const size_t n = strlen(name);
        if (strncmp(p, name, n) != 0) {
            return 0;
        }
        p += n;
    } else {
        // Any name: at least one character up to the first "_".
        const char *underscore = strchr(p, '_');
        // Without "_" there are no numbers to read, and a "_" at the very start means the name is
        // empty.
        if (underscore == nullptr || underscore == p) {
            return 0;
        }
        p = underscore;
    }
    int32_t *fields[3] = {device, channel, stream};
    int read = 0;
    // With name "VideoEncoderToken", the token "VideoEncoderToken_1_1_2" leaves "_1_1_2" here,
    // which stores 1, 1, 2 and returns 3. Text after the third number is ignored.
    for (int32_t *field : fields) {
        if (*p != '_') {
            break;
        }
        ++p;
        int32_t v = 0;
        if (!ReadInt(&p, &v)) {
            break;
        }
        // A null output skips the store only; the number is still consumed and counted.
        if (field != nullptr) {
            *field = v;
        }
        ++read;
    }
    return read;
}

// Unlike MediaToken_StreamUriStream, an unknown token is told apart from the main stream, so
// callers must test for -1 before using the result as an index.
int MediaToken_ProfileStream(const char *token) {
    if (token == nullptr) {
        return -1;
    }
    for (int s = 0; s < MEDIA_STREAM_COUNT; ++s) {
        if (strcasecmp(token, MEDIA_PROFILE1_TOKENS[s]) == 0 ||
            strcasecmp(token, kProfile2Tokens[s]) == 0) {
            return s;
        }
    }
    return -1;
}
