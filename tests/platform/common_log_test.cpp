// Tests of the log: line format on standard error, level filter and its
// setting, the test sink, long messages and lines from many threads.
#include "platform/common_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// Redirects standard error into a file while it lives.
class StderrCapture {
public:
    StderrCapture() {
        char tmpl[] = "/tmp/common_log_XXXXXX";
        fd_ = mkstemp(tmpl);
        path_ = tmpl;
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fd_, STDERR_FILENO);
    }
    ~StderrCapture() {
        Restore();
        close(fd_);
        unlink(path_.c_str());
    }
    std::string Text() {
        Restore();
        return Peek();
    }
    // What reached the file so far, standard error still captured.
    std::string Peek() {
        std::string out;
        char buf[65536];
        ssize_t n;
        off_t pos = 0;
        while ((n = pread(fd_, buf, sizeof buf, pos)) > 0) {
            out.append(buf, static_cast<size_t>(n));
            pos += n;
        }
        return out;
    }

private:
    // Both Text and the destructor call this. Setting saved_ to -1 makes the second call do
    // nothing.
    void Restore() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }
    int fd_ = -1;
    int saved_ = -1;
    std::string path_;
};

// getline drops the newline, and a newline at the very end adds no empty last line.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The line without its "YYYY-MM-DD hh:mm:ss.mmm " prefix, or "<no stamp>".
std::string AfterStamp(const std::string &line) {
    // A '0' in the shape accepts any digit, and other characters must match exactly. The stamp is
    // 24 characters long, without the terminator that sizeof counts.
    const char shape[] = "0000-00-00 00:00:00.000 ";
    const size_t n = sizeof shape - 1;
    if (line.size() < n) return "<no stamp>";
    for (size_t i = 0; i < n; ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == '0' ? !digit : line[i] != shape[i]) return "<no stamp>";
    }
    return line.substr(n);
}

// Keeps the tests apart from the environment and from each other. ONVIF_LOG_LEVEL and the default
// log are process-wide, so SetUp saves both and TearDown puts them back.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *v = getenv("ONVIF_LOG_LEVEL");
        if (v) {
            savedEnv_ = v;
            hadEnv_ = true;
        }
        // The variable overrides the level given at creation, so a value from the caller's shell
        // would change the results.
        unsetenv("ONVIF_LOG_LEVEL");
        savedDefault_ = Common_Log_GetDefaultHandle();
    }
    void TearDown() override {
        if (log_) Common_Log_Destroy(&log_);
        // This comes after the destroy, because destroying the default log leaves no default
        // handle.
        Common_Log_SetDefaultHandle(savedDefault_);
        if (hadEnv_) setenv("ONVIF_LOG_LEVEL", savedEnv_.c_str(), 1);
    }
    void MakeDefault(int level) {
        ASSERT_EQ(Common_Log_Create(&log_, "Onvif", level), 0);
        Common_Log_SetDefaultHandle(log_);
    }
    CommonLog *log_ = nullptr;
    CommonLog *savedDefault_ = nullptr;
    std::string savedEnv_;
    // Tells an unset variable from one set to an empty text, as savedEnv_ is empty in both cases.
    bool hadEnv_ = false;
};

TEST_F(LogTest, LineCarriesTimeNameTagFunctionAndLine) {
    MakeDefault(COMMON_LOG_DEBUG);
    StderrCapture err;
    // This must stay directly above the LOG_WARN call, since the number has to be that of the next
    // line.
    int line = __LINE__ + 1;
    LOG_WARN("state error\n");
    LOG_AS(COMMON_LOG_INFO, "[INFO ]", "worker_run", "no newline %d", 7);
    LOG_ERR("%s", "");
    std::string text = err.Text();
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(AfterStamp(lines[0]),
              "Onvif [WARN ] TestBody:" + std::to_string(line) + " state error");
    // rfind with position 0 tests for a prefix. LOG_AS puts its own function name in place of
    // TestBody.
    EXPECT_EQ(AfterStamp(lines[1]).rfind("Onvif [INFO ] worker_run:", 0), 0u) << lines[1];
    // "Onvif [INFO ] worker_run:" has 25 characters, so the search starts at the line number and
    // finds the space after its digits.
    EXPECT_EQ(AfterStamp(lines[1]).substr(AfterStamp(lines[1]).find(' ', 25)), " no newline 7");
    EXPECT_EQ(AfterStamp(lines[2]).rfind("Onvif [ERROR] TestBody:", 0), 0u) << lines[2];
    // The empty message leaves just the prefix with its closing space.
    EXPECT_EQ(lines[2].back(), ' ');
    EXPECT_EQ(text.back(), '\n');
    // A message that brings its own newline gets no second one, and one without gets it added.
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST_F(LogTest, SinkGetsTheCallersTextLevelAndFunction) {
    MakeDefault(COMMON_LOG_WARN);
    StderrCapture err;
    LogCapture cap;
    LOG_WARN("state error\n");
    LOG_INFO("filtered\n");
    LOG_AS(COMMON_LOG_ERROR, "[ERROR]", "Arpping", "ip %s taken", "192.168.1.9");
    std::vector<LoggedLine> got = cap.Lines();
    // The info message is above the WARN level and is stopped before it reaches the sink, so two
    // of three calls arrive.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].level, COMMON_LOG_WARN);
    EXPECT_EQ(got[0].func, "TestBody");
    // The sink sees the text with the caller's own newline and without the stamp or tag.
    EXPECT_EQ(got[0].text, "state error\n");
    EXPECT_EQ(got[1].level, COMMON_LOG_ERROR);
    EXPECT_EQ(got[1].func, "Arpping");
    EXPECT_EQ(got[1].text, "ip 192.168.1.9 taken");

    // A new level applies to a log already in use, from the next message on.
    Common_Log_SetLevel(log_, COMMON_LOG_DEBUG);
    LOG_DBG("now shown\n");
    EXPECT_EQ(cap.Count("now shown\n", COMMON_LOG_DEBUG), 1);
    EXPECT_EQ(err.Text().find("filtered"), std::string::npos);
}

TEST_F(LogTest, SettingOverridesTheCreatedLevel) {
    // Set before the log is created. With 0 only errors pass, although the log asks for DEBUG.
    setenv("ONVIF_LOG_LEVEL", "0", 1);
    MakeDefault(COMMON_LOG_DEBUG);
    StderrCapture err;
    LogCapture cap;
    LOG_WARN("quiet\n");
    LOG_ERR("loud\n");
    EXPECT_EQ(cap.Count("quiet\n"), 0);
    EXPECT_EQ(cap.Count("loud\n"), 1);
    // Without any log the setting still applies.
    Common_Log_Destroy(&log_);
    // Destroying the default log also clears the default handle, so no dangling pointer is left
    // for the macros.
    EXPECT_EQ(Common_Log_GetDefaultHandle(), nullptr);
    LOG_WARN("quiet\n");
    LOG_ERR("still loud\n");
    EXPECT_EQ(cap.Count("quiet\n"), 0);
    EXPECT_EQ(cap.Count("still loud\n"), 1);
    EXPECT_NE(err.Text().find("still loud"), std::string::npos);
}

TEST_F(LogTest, WithoutALogMessagesStillReachStderr) {
    Common_Log_SetDefaultHandle(nullptr);
    StderrCapture err;
    LOG_DBG("early %d\n", 1);
    // With no log and no setting even debug messages pass.
    EXPECT_NE(err.Text().find("[DEBUG] TestBody:"), std::string::npos);
}

TEST_F(LogTest, LongMessagesAreNotCut) {
    MakeDefault(COMMON_LOG_DEBUG);
    // 100 KiB of one letter with END behind it, put between angle brackets: a cut at either end
    // breaks the comparison.
    std::string big(100 * 1024, 'q');
    big += "END";
    StderrCapture err;
    LogCapture cap;
    LOG_INFO("<%s>\n", big.c_str());
    ASSERT_EQ(cap.Lines().size(), 1u);
    EXPECT_EQ(cap.Lines()[0].text, "<" + big + ">\n");
    std::string text = err.Text();
    EXPECT_NE(text.find("<" + big + ">\n"), std::string::npos);
    // The long message still has to leave as a single line.
    EXPECT_EQ(Lines(text).size(), 1u);
}

// A request's lines go out together when it ends; an error does not wait.
TEST_F(LogTest, BatchedLinesGoOutAtTheEndOrWithAnError) {
    MakeDefault(COMMON_LOG_DEBUG);
    StderrCapture err;
    {
        CommonLogBatch request;
        LOG_INFO("one\n");
        {
            CommonLogBatch inner;  // joins the request's batch
            LOG_DBG("two\n");
        }
        LOG_WARN("three\n");
        EXPECT_EQ(err.Peek(), "");
        LOG_ERR("four\n");
        std::vector<std::string> now = Lines(err.Peek());
        ASSERT_EQ(now.size(), 4u);
        EXPECT_NE(now[3].find("four"), std::string::npos);
        LOG_INFO("five\n");
        EXPECT_EQ(Lines(err.Peek()).size(), 4u);
    }
    std::vector<std::string> lines = Lines(err.Peek());
    ASSERT_EQ(lines.size(), 5u);
    const char *order[] = {"one", "two", "three", "four", "five"};
    for (size_t i = 0; i < 5; i++) EXPECT_NE(lines[i].find(order[i]), std::string::npos) << i;
    // Without a batch every line goes out at once; a large batch does not wait.
    LOG_INFO("alone\n");
    EXPECT_EQ(Lines(err.Peek()).size(), 6u);
    {
        CommonLogBatch request;
        std::string body(6000, 'z');
        for (int i = 0; i < 3; i++) LOG_INFO("%s\n", body.c_str());
        EXPECT_EQ(Lines(err.Peek()).size(), 9u);
    }
}

// A message that starts with a line feed is one entry: its text is on the
// prefix's line, not on a line of its own after an empty entry.
TEST_F(LogTest, LeadingLineFeedDoesNotSplitTheEntry) {
    MakeDefault(COMMON_LOG_DEBUG);
    StderrCapture err;
    LOG_WARN("\n---------remoteIp is NULL!\n");
    LOG_DBG("\n");
    std::vector<std::string> lines = Lines(err.Text());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[WARN ] TestBody:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" ---------remoteIp is NULL!"), std::string::npos) << lines[0];
}

TEST_F(LogTest, LinesFromThreadsNeverInterleave) {
    MakeDefault(COMMON_LOG_DEBUG);
    StderrCapture err;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop changes it while the threads run. Each thread
        // logs its own letter, so a mixed line can be recognised.
        threads.emplace_back([t] {
            std::string body(3000, static_cast<char>('a' + t));
            for (int i = 0; i < 100; ++i) LOG_INFO("%s\n", body.c_str());
        });
    }
    // The sink is set and removed while the threads log.
    std::thread toggler([&done] {
        while (!done.load()) {
            LogCapture cap;
            std::this_thread::yield();
        }
    });
    // The logging threads are joined before the flag is set, so the sink keeps changing for as
    // long as they log.
    for (auto &th : threads) th.join();
    done.store(true);
    toggler.join();

    std::vector<std::string> lines = Lines(err.Text());
    // Four threads with 100 messages each. Fewer lines would mean lost messages, more would mean
    // split ones.
    ASSERT_EQ(lines.size(), 400u);
    for (const std::string &line : lines) {
        // The body has no spaces, so it starts after the last one in the line. It must be 3000
        // characters long and hold just one letter.
        size_t body = line.rfind(' ') + 1;
        ASSERT_EQ(line.size() - body, 3000u);
        EXPECT_EQ(line.find_first_not_of(line[body], body), std::string::npos);
    }
}

}  // namespace
