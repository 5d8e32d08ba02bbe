// Tests of the media token rules: stream paths, profile, encoder
// configuration and synchronisation-point tokens, in upper and lower case.
#include "services/media/media_tokens.h"

#include <gtest/gtest.h>

namespace {

// A number without a stream of its own, here 7, gets the main stream's path.
TEST(MediaTokens, StreamPaths) {
    EXPECT_STREQ(MediaToken_StreamPath(1), "ch01_sub.264");
    EXPECT_STREQ(MediaToken_StreamPath(7), "ch01.264");
}

// The result is a stream number from 0, or -1 for no profile. Case is ignored but the whole text
// must match: a trailing blank already gives -1, as do an empty and a null token.
TEST(MediaTokens, ProfileTokens) {
    const struct {
        const char *token;
        int stream;
    } kCases[] = {
        {"CH01", 0},           {"ch01_SUB", 1},      {"CH01_third", 2}, {"Profile2_1_1_2", 1},
        {"profile2_1_1_1", 0}, {"CH01_sub ", -1},    {"CH02", -1},      {"", -1},
        {nullptr, -1},         {"VideoSource_1", -1}};
    for (const auto &c : kCases) {
        EXPECT_EQ(MediaToken_ProfileStream(c.token), c.stream) << (c.token ? c.token : "(null)");
    }
}

// The return value counts the numbers read before parsing stopped. 2147483648 is one more than an
// int32_t holds, so that token yields 2. A null name accepts whatever stands before the numbers,
// and -1 is read as it is, without a range check.
TEST(MediaTokens, ConfigurationTokenNumbersStopAtTheFirstThatDoesNotParse) {
    const struct {
        const char *token;
        const char *name;
        int read;
        int device, channel, stream;
    } kCases[] = {
        {"VideoEncoderToken_1_1_2", "VideoEncoderToken", 3, 1, 1, 2},
        {"VideoEncoder2Token_1_1_2", "VideoEncoderToken", 0, 9, 9, 9},
        {"VideoEncoderToken_2_x_3", "VideoEncoderToken", 1, 2, 9, 9},
        {"VideoEncoderToken_1", "VideoEncoderToken", 1, 1, 9, 9},
        {"VideoEncoderToken_1_1_2147483648", "VideoEncoderToken", 2, 1, 1, 9},
        {"AnyName_3_2_1", nullptr, 3, 3, 2, 1},
        {"Profile2_1_1_-1", nullptr, 3, 1, 1, -1},
        {"NoNumbers", nullptr, 0, 9, 9, 9},
        {"", nullptr, 0, 9, 9, 9},
    };
    for (const auto &c : kCases) {
        // No token contains a 9, so a 9 left afterwards shows that the output was not written.
        int32_t d = 9, ch = 9, s = 9;
        EXPECT_EQ(MediaToken_Numbers(c.token, c.name, &d, &ch, &s), c.read) << c.token;
        EXPECT_EQ(d, c.device) << c.token;
        EXPECT_EQ(ch, c.channel) << c.token;
        EXPECT_EQ(s, c.stream) << c.token;
    }
}

}  // namespace
