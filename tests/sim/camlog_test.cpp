// camlog, the virtual camera's log store: rotation by size at line ends and
// the number of rotated files kept.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened comes back as an empty string, the same as an empty file. The
// append test relies on this when it joins rotated files that may not exist.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs camlog on `file` with `args` and `input` on its standard input.
int RunCamlog(const std::string &file, const std::string &args, const std::string &input) {
    const std::string cmd = std::string(ONVIF_BIN_DIR) + "/sim/camlog " + file + " " + args;
    FILE *p = popen(cmd.c_str(), "w");
    if (p == nullptr) return -1;
    fwrite(input.data(), 1, input.size(), p);
    // pclose ends camlog's input, waits for it to exit and returns its wait status, so 0 means a
    // clean exit. The files must not be read before this returns.
    return pclose(p);
}

class Camlog : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/camlog_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        log_ = dir_ + "/x.log";
    }
    void TearDown() override {
        // Names a test did not create just fail to unlink. The rmdir after this needs the
        // directory to be empty.
        for (const char *suffix : {"", ".1", ".2", ".3"}) unlink((log_ + suffix).c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_, log_;
};

TEST_F(Camlog, RotatesBySizeAtLineEndsAndKeepsTheNewestFiles) {
    std::string input;
    // A line is 17 bytes plus its digits: 10 x 18 + 90 x 19 + 300 x 20 = 7890 bytes. Three files
    // of 2048 hold at most 6144, so the oldest lines must be dropped.
    for (int i = 0; i < 400; ++i) input += "line " + std::to_string(i) + " of the log\n";
    ASSERT_EQ(RunCamlog(log_, "--max-bytes 2048 --keep 2", input), 0);

    const std::string current = ReadFile(log_), one = ReadFile(log_ + ".1"),
                      two = ReadFile(log_ + ".2");
    EXPECT_EQ(access((log_ + ".3").c_str(), F_OK), -1);  // older ones are gone
    for (const std::string *f : {&current, &one, &two}) {
        EXPECT_LE(f->size(), 2048u);
        ASSERT_FALSE(f->empty());
        EXPECT_EQ(f->back(), '\n');  // no line split across files
        EXPECT_EQ(f->compare(0, 5, "line "), 0);
    }
    // The three files are the tail of the input, in order.
    const std::string kept = two + one + current;
    EXPECT_EQ(input.compare(input.size() - kept.size(), kept.size(), kept), 0);
    EXPECT_NE(current.find("line 399 of the log\n"), std::string::npos);
}

TEST_F(Camlog, AppendsToAnExistingLogAndTakesALineLongerThanAFile) {
    { std::ofstream(log_) << "before\n"; }
    const std::string longLine = std::string(3000, 'z') + "\n";
    ASSERT_EQ(RunCamlog(log_, "--max-bytes 2048", "after\n" + longLine + "tail\n"), 0);
    // Joined from oldest to newest, so a lost, repeated or cut line shows up. The long line is
    // 3001 bytes against a limit of 2048 and must still arrive whole.
    const std::string all = ReadFile(log_ + ".2") + ReadFile(log_ + ".1") + ReadFile(log_);
    EXPECT_EQ(all, "before\nafter\n" + longLine + "tail\n");
    struct stat st;
    ASSERT_EQ(stat(log_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Camlog, RefusesBadArguments) {
    for (const char *args : {"--max-bytes 10", "--keep 0", "--bogus"})
        EXPECT_NE(RunCamlog(log_, args, ""), 0) << args;
}

}  // namespace
