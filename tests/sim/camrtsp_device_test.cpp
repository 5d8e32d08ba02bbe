// What camrtsp streams: encoder attributes taken member by member with the
// stream's defaults for what is missing or broken, the camera clock, and the
// reads from a real camsim (fresh state, changed name, refused identity, no
// camsim at all).
#include "sim/camrtsp_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/camsim_process.h"

namespace {

// Looks for a substring, so the tests pin the telling part of a note and not its whole wording.
bool AnyNoteHas(const std::vector<std::string> &notes, const std::string &text) {
    for (const std::string &n : notes)
        if (n.find(text) != std::string::npos) return true;
    return false;
}

// One note a line, for failure messages.
std::string Joined(const std::vector<std::string> &notes) {
    std::string all;
    for (const std::string &n : notes) all += n + "\n";
    return all;
}

TEST(CamRtspDevice, DefaultsPerStream) {
    struct {
        int stream, w, h, fps, kbps;
    } cases[] = {{0, 1920, 1080, 25, 4096}, {1, 640, 360, 25, 1024}, {2, 320, 240, 15, 256}};
    for (const auto &c : cases) {
        CamRtspStream s = CamRtsp_DefaultStream(c.stream);
        EXPECT_EQ(s.stream, c.stream);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.fps, c.fps);
        EXPECT_EQ(s.bitrateKbps, c.kbps);
        // The key frame interval is two seconds of frames: 50 at 25 fps and 30 at 15 fps.
        EXPECT_EQ(s.gop, 2 * c.fps);
    }
}

// Each member stands alone: a broken one keeps the default, the others are
// taken, and the log says which.
TEST(CamRtspDevice, AttributesTakenMemberByMember) {
    struct Case {
        const char *json;
        int w, h, fps, kbps, gop;
        std::vector<std::string> notes;  // texts some note must contain
    } cases[] = {
        {R"({"Width":1280,"Height":720,"Fps":30,"Bitrate":2048,"Iinterval":60,"Profiles":2,"EncodeFormat":0})",
         1280,
         720,
         30,
         2048,
         60,
         {}},
        {R"({"Width":1279,"Height":721,"Fps":30,"Bitrate":2048,"Iinterval":60,"Profiles":2,"EncodeFormat":0})",
         1278,
         720,
         30,
         2048,
         60,
         {}},
        {R"({})",
         640,
         360,
         25,
         1024,
         50,
         {"no Width", "no Height", "no Fps", "no Bitrate", "no Iinterval"}},
        {R"({"Width":"wide","Height":0,"Fps":0,"Bitrate":-5,"Iinterval":60,"Profiles":1,"EncodeFormat":0})",
         640,
         360,
         25,
         1024,
         60,
         {"Width \"wide\" is out of", "Height 0 is out of", "Fps 0 is out of",
          "Bitrate -5 is out of"}},
        {R"({"Width":8192,"Height":4096,"Fps":61,"Bitrate":800,"Iinterval":0,"Profiles":1,"EncodeFormat":0})",
         640,
         4096,
         25,
         800,
         50,
         {"Width 8192", "Fps 61", "Iinterval 0"}},
        {R"({"Width":704,"Height":576,"Fps":25,"Bitrate":1024,"Iinterval":50,"Profiles":1,"EncodeFormat":1})",
         704,
         576,
         25,
         1024,
         50,
         {}},
        {R"({"Width":704,"Height":576,"Fps":25,"Bitrate":1024,"Iinterval":50,"Profiles":1,"EncodeFormat":8})",
         704,
         576,
         25,
         1024,
         50,
         {}},
        {R"({"Width":704,"Height":576,"Fps":25,"Bitrate":1024,"Iinterval":50,"Profiles":1,"EncodeFormat":2})",
         704,
         576,
         25,
         1024,
         50,
         {"EncodeFormat 2 (unknown); camrtsp streams H.264"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        cJSON *data = cJSON_Parse(c.json);
        ASSERT_NE(data, nullptr);
        CamRtspStream s = CamRtsp_DefaultStream(1);
        std::vector<std::string> notes;
        CamRtsp_ApplyAttributes(data, &s, &notes);
        cJSON_Delete(data);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.fps, c.fps);
        EXPECT_EQ(s.bitrateKbps, c.kbps);
        EXPECT_EQ(s.gop, c.gop);
        if (c.notes.empty()) {
            EXPECT_TRUE(notes.empty()) << Joined(notes);
        }
        for (const std::string &want : c.notes)
            EXPECT_TRUE(AnyNoteHas(notes, want)) << want << " in\n" << Joined(notes);
    }
}

// EncodeFormat codes: 0 H.264, 1 H.265, 8 H.265+ (coded as H.265), 3 MJPEG
// (not served: H.264); the profile shows only for H.264.
TEST(CamRtspDevice, CodecFollowsEncodeFormat) {
    struct {
        int format, profile;
        CamRtspCodec codec;
        const char *text;
    } cases[] = {
        {0, 0, CamRtspCodec::H264, "H.264 baseline"}, {0, 1, CamRtspCodec::H264, "H.264 main"},
        {0, 2, CamRtspCodec::H264, "H.264 high"},     {1, 0, CamRtspCodec::H265, "H.265 main"},
        {8, 2, CamRtspCodec::H265, "H.265 main"},     {3, 1, CamRtspCodec::H264, "H.264 main"},
    };
    for (const auto &c : cases) {
        CamRtspStream s = CamRtsp_DefaultStream(0);
        s.encodeFormat = c.format;
        s.profile = c.profile;
        EXPECT_EQ(CamRtsp_CodecOf(s), c.codec) << c.format;
        EXPECT_EQ(CamRtsp_CodecText(s), c.text) << c.format << "/" << c.profile;
    }
}

// The filler keeps the bytes sent at the rate over any run of pictures: a
// still picture is topped up to its share, an I-frame above its share is
// paid back by the pictures after it, a busy scene owes at most a second.
TEST(CamRtspDevice, FillerKeepsTheStreamAtItsRate) {
    struct Case {
        CamRtspCodec codec;
        int kbps, fps;
        std::vector<size_t> pictures;  // sizes, repeated for 10 s of pictures
    } cases[] = {
        {CamRtspCodec::H264, 8192, 25, {300}},
        {CamRtspCodec::H264, 512, 15, {20000, 150, 150, 150, 150, 150, 150, 150, 150, 150}},
        {CamRtspCodec::H265, 2048, 25, {50000, 900, 900, 900, 900, 900, 900, 900, 900, 900}},
        {CamRtspCodec::H264, 333, 7, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kbps) + " kbit/s at " + std::to_string(c.fps));
        CamRtspFiller filler(c.codec, c.kbps, c.fps);
        const int count = 10 * c.fps;
        size_t sent = 0;
        for (int i = 0; i < count; i++) {
            const size_t picture = c.pictures[static_cast<size_t>(i) % c.pictures.size()];
            const size_t fill = filler.After(picture);
            sent += picture + fill;
            if (fill == 0) continue;
            std::vector<uint8_t> nal(fill + 1, 0xAA);
            filler.Write(nal.data(), fill);
            ASSERT_EQ(nal[fill], 0xAA) << "writes no more than asked";
            const std::vector<uint8_t> head = c.codec == CamRtspCodec::H265
                                                  ? std::vector<uint8_t>{0, 0, 0, 1, 0x4C, 0x01}
                                                  : std::vector<uint8_t>{0, 0, 0, 1, 0x0C};
            ASSERT_TRUE(std::equal(head.begin(), head.end(), nal.begin()));
            ASSERT_EQ(nal[fill - 1], 0x80);
            for (size_t b = head.size(); b + 1 < fill; b++) ASSERT_EQ(nal[b], 0xFF);
        }
        const double want = c.kbps * 1000.0 / 8 * 10;
        EXPECT_NEAR(static_cast<double>(sent), want, want * 0.01);
    }
    // Pictures larger than the rate allow no filler, and a second of them
    // is all the debt the account keeps.
    CamRtspFiller busy(CamRtspCodec::H264, 800, 25);  // 4000 bytes a picture
    for (int i = 0; i < 250; i++) EXPECT_EQ(busy.After(8000), 0u);
    size_t owed = 0;
    int pictures = 0;
    while (busy.After(0) == 0 && pictures < 1000) pictures++;
    owed = static_cast<size_t>(pictures) * 4000;
    EXPECT_LE(owed, 100000u) << "one second at 800 kbit/s";
}

TEST(CamRtspDevice, ClockOffsetFromTheCameraTime) {
    // Builds a camera clock one hour ahead of the host, written as UTC fields. The offset is
    // camera time minus host time, so about 3600 seconds must come back. The two seconds of
    // tolerance cover the time that passes between this call and the one inside
    // CamRtsp_ClockOffset.
    const time_t later = time(nullptr) + 3600;
    struct tm tm;
    gmtime_r(&later, &tm);
    char json[256];
    snprintf(json, sizeof json,
             R"({"SysTime":{"Year":%d,"Month":%d,"Day":%d,"Hour":%d,"Min":%d,"Sec":%d}})",
             tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    cJSON *data = cJSON_Parse(json);
    int64_t offset = 0;
    ASSERT_TRUE(CamRtsp_ClockOffset(data, &offset));
    EXPECT_NEAR(static_cast<double>(offset), 3600.0, 2.0);
    cJSON_Delete(data);

    // Sec is missing here, so the time as a whole is refused. The 77 set beforehand shows that a
    // failed call leaves the caller's offset as it was.
    data = cJSON_Parse(R"({"SysTime":{"Year":2024,"Month":5,"Day":1,"Hour":12,"Min":34}})");
    offset = 77;
    EXPECT_FALSE(CamRtsp_ClockOffset(data, &offset));
    EXPECT_EQ(offset, 77);
    cJSON_Delete(data);
}

TEST(CamRtspDevice, SettingsText) {
    EXPECT_EQ(CamRtsp_SettingsText(CamRtsp_DefaultStream(0)), "1920x1080 25fps 4096kbit/s");
}

class CamRtspDeviceRead : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start()) << sim_.Log();
        // CamRtsp_ReadView takes no socket path, so the environment has to lead it to this camsim
        // before a test body runs. If the start fails, the ASSERT ends SetUp and the test body is
        // skipped.
        sim_.ExportEnv();
    }
    CamsimProcess sim_;
};

TEST_F(CamRtspDeviceRead, ReadsTheStreamNameAndClockFromCamsim) {
    // The sub stream set to H.265.
    ASSERT_EQ(sim_.Ctl({"state", "put", "/BoardSys/Video/Attribute/Device0/Channel0/Stream1",
                        R"({"EncodeFormat":1})"}),
              0);
    std::vector<std::string> notes;
    CamRtspView v = CamRtsp_ReadView(1, sim_.ServicePassword(), &notes);
    // camsim's fresh sub stream, not the stand-in's defaults.
    EXPECT_EQ(v.stream.width, 704);
    EXPECT_EQ(v.stream.height, 576);
    EXPECT_EQ(v.stream.fps, 25);
    EXPECT_EQ(v.stream.bitrateKbps, 1024);
    EXPECT_EQ(v.stream.gop, 50);
    EXPECT_EQ(v.cameraName, "IPCamera");
    EXPECT_NEAR(static_cast<double>(v.clockOffset), 0.0, 2.0) << "fresh camera: UTC, no offset";
    EXPECT_EQ(CamRtsp_CodecOf(v.stream), CamRtspCodec::H265);
    EXPECT_TRUE(notes.empty()) << Joined(notes);

    ASSERT_EQ(sim_.Ctl({"state", "put", "/Core/Version", R"({"DeviceName":"Lobby East"})"}), 0);
    ASSERT_EQ(sim_.Ctl({"state", "put", "/BoardSys/Video/Attribute/Device0/Channel0/Stream2",
                        R"({"Width":640,"Height":"tall"})"}),
              0);
    notes.clear();
    v = CamRtsp_ReadView(2, sim_.ServicePassword(), &notes);
    EXPECT_EQ(v.cameraName, "Lobby East");
    EXPECT_EQ(v.stream.width, 640);
    EXPECT_EQ(v.stream.height, 240) << "a broken member keeps the stream's default";
    EXPECT_EQ(v.stream.fps, 15);
    EXPECT_TRUE(AnyNoteHas(notes, "Height \"tall\"")) << Joined(notes);
}

TEST_F(CamRtspDeviceRead, RefusedIdentityGivesTheDefaults) {
    std::vector<std::string> notes;
    // camsim is running but refuses the password. The read still returns a usable view with stream
    // 0's defaults, and the refusal shows in the notes as error -8, the code the camsim
    // authentication tests expect for refused credentials.
    CamRtspView v = CamRtsp_ReadView(0, "not-the-password", &notes);
    EXPECT_EQ(v.stream.width, 1920);
    EXPECT_EQ(v.stream.height, 1080);
    EXPECT_EQ(v.cameraName, "IPCamera");
    EXPECT_TRUE(AnyNoteHas(
        notes, "get /BoardSys/Video/Attribute/Device0/Channel0/Stream0: access library error -8"))
        << Joined(notes);
}

TEST(CamRtspDeviceNoCamsim, UnreachableServiceGivesTheDefaults) {
    // The last argument makes setenv replace a value left by an earlier test in the same process.
    // The fixture above exports its own settings in SetUp, so its tests do not depend on running
    // before this one.
    setenv("CAMSIM_SOCKET", "/nonexistent/camsim.sock", 1);
    std::vector<std::string> notes;
    CamRtspView v = CamRtsp_ReadView(2, "x", &notes);
    EXPECT_EQ(v.stream.width, 320);
    EXPECT_EQ(v.stream.height, 240);
    EXPECT_EQ(v.stream.fps, 15);
    // An unreachable service gives a single note, not one for each value that could not be read.
    // The ASSERT also keeps notes[0] below from reading an empty vector.
    ASSERT_EQ(notes.size(), 1u) << Joined(notes);
    EXPECT_NE(notes[0].find("configuration service not reachable"), std::string::npos) << notes[0];
}

}  // namespace
