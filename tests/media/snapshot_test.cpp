// The snapshot download's parts: the stream of the request's query and the
// reply built from the camera's picture file (whole, or not at all).
#include "services/media/snapshot.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Covers the two halves of a snapshot download separately: choosing the stream from the request
// target, then building the HTTP reply from a picture file. The query cases are a plain table; a
// missing, non-numeric or overflowing value gives 0, while -1 is passed through for the caller to
// deal with. The file cases use a fixture that owns a temporary directory and reuse one reply
// string to show that old content does not remain.
TEST(Snapshot, StreamOfTheQuery) {
    const struct {
        const char *target;
        int stream;
    } kCases[] = {
        {"/onvif/GetSnapshot?stream=1", 1},
        {"/onvif/GetSnapshot?size=big&stream=2", 2},
        {"/onvif/GetSnapshot", 0},
        {"/onvif/GetSnapshot?stream=", 0},
        {"/onvif/GetSnapshot?stream=x", 0},
        {"/onvif/GetSnapshot?stream=99999999999", 0},
        {"/onvif/GetSnapshot?mystream=1", 0},
        {"/onvif/GetSnapshot?stream=-1", -1},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(Snapshot_RequestStream(c.target, static_cast<int>(strlen(c.target))), c.stream)
            << c.target;
    }
    // Only the given length is read.
    EXPECT_EQ(Snapshot_RequestStream("/onvif/GetSnapshot?stream=12", 27), 1);
}

class SnapshotFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/onvif-snapshot-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // mkdtemp replaces the X characters in tmpl itself, so the name is only valid to copy
        // after the call.
        dir_ = tmpl;
    }
    void TearDown() override {
        // rmdir removes only empty directories, so the picture has to go first.
        unlink((dir_ + "/pic.jpg").c_str());
        rmdir(dir_.c_str());
    }
    // Rewrites the same file each time; "wb" truncates it, so writing "" after a picture leaves
    // zero bytes.
    std::string Write(const std::string &bytes) {
        const std::string path = dir_ + "/pic.jpg";
        FILE *fp = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
        return path;
    }
    std::string dir_;
};

TEST_F(SnapshotFile, TheWholePictureBehindItsLength) {
    // The size is 2 + 70000 + 2 = 70004 bytes. The long run of zero bytes would expose a copy that
    // stops at a terminator.
    const std::string picture = std::string("\xff\xd8", 2) + std::string(70000, '\0') + "\xff\xd9";
    std::string reply;
    ASSERT_EQ(HttpRsp_Snapshot(&reply, Write(picture)), 0);
    const size_t head = reply.find("\r\n\r\n") + 4;
    EXPECT_NE(reply.find("Content-Type: image/jpeg\r\n"), std::string::npos);
    EXPECT_NE(reply.find("Content-Length: 70004\r\n"), std::string::npos) << reply.substr(0, head);
    EXPECT_EQ(reply.substr(head), picture);

    // An empty file is the head alone.
    ASSERT_EQ(HttpRsp_Snapshot(&reply, Write("")), 0);
    EXPECT_NE(reply.find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_EQ(reply.size(), reply.find("\r\n\r\n") + 4);

    // The reply still holds the previous head here, so the empty check below proves that a failure
    // clears it.
    EXPECT_EQ(HttpRsp_Snapshot(&reply, dir_ + "/absent.jpg"), -1);
    EXPECT_TRUE(reply.empty());
}

}  // namespace
