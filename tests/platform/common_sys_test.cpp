// Tests of the system services: random texts, monotonic time, sleep across
// signals, 64-bit file offsets, whole-file reads and the crash handler.
#include "platform/common_sys.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

// Runs the system helpers against the real clock, files and signals. Where time or chance is
// involved, results are held to bounds instead of exact values. The file tests share a fixture
// that makes a temporary file and removes it afterwards, and the crash tests run in child
// processes, so that the signal does not end the test run.
bool Alnum(const std::string &s) {
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

TEST(CommonSys, NonceAndOpaqueAreFreshLettersAndDigits) {
    struct Case {
        int (*fn)(char *, size_t);
        // The smallest buffer accepted, terminator included: 24 gives 23 characters.
        size_t minBuf;
    };
    const Case cases[] = {{Common_Digest_CalcNonce, 24}, {Common_Digest_CalcOpaque, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minBuf);
        std::set<std::string> seen;
        std::set<char> chars;
        for (int i = 0; i < 200; ++i) {
            char buf[64];
            // Filled without a terminator, so the length check below shows whether the call wrote
            // one.
            memset(buf, 'x', sizeof buf);
            ASSERT_EQ(c.fn(buf, c.minBuf), 0);
            std::string text(buf);
            EXPECT_EQ(text.size(), c.minBuf - 1);
            EXPECT_TRUE(Alnum(text)) << text;
            seen.insert(text);
            chars.insert(text.begin(), text.end());
        }
        // A set drops duplicates, so 200 entries mean that no text came twice.
        EXPECT_EQ(seen.size(), 200u);
        // 200 draws of 15+ characters reach (almost) all 62 letters and digits.
        EXPECT_GT(chars.size(), 55u);
        char small[32];
        EXPECT_EQ(c.fn(small, c.minBuf - 1), -1);
        EXPECT_EQ(c.fn(nullptr, 64), -1);
    }
}

TEST(CommonSys, RandomSourcesVary) {
    unsigned char a[32] = {0}, b[32] = {0};
    ASSERT_EQ(Common_RandomBytes(a, sizeof a), 0);
    ASSERT_EQ(Common_RandomBytes(b, sizeof b), 0);
    // Two equal draws of 32 random bytes are too unlikely to matter.
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
    std::set<uint32_t> r32;
    std::set<uint16_t> r16;
    for (int i = 0; i < 50; ++i) {
        r32.insert(Common_Rand32());
        r16.insert(Common_Rand16());
    }
    // The bounds leave room for chance repeats, more so among the 65536 possible 16-bit values.
    EXPECT_GT(r32.size(), 45u);
    EXPECT_GT(r16.size(), 30u);
}

// The handler writes this while the test runs, and volatile sig_atomic_t is the type meant for
// that.
volatile sig_atomic_t g_alarms = 0;
void OnAlarm(int) { ++g_alarms; }

TEST(CommonSys, SleepLastsItsTimeEvenWhenSignalsInterrupt) {
    struct sigaction sa, old;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnAlarm;  // no SA_RESTART: nanosleep returns EINTR
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    // The first signal comes after 20 ms and then one every 20 ms, so a 300 ms sleep is
    // interrupted many times. A sleep that did not resume would end after about 20 ms.
    struct itimerval every20ms = {{0, 20000}, {0, 20000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every20ms, nullptr), 0);

    uint64_t start = Common_GetSystemCount64();
    Common_Sleep(0, 300000);
    uint64_t slept = Common_GetSystemCount64() - start;

    // A zero timer stops the signals. This has to happen before the old handler returns, as the
    // default action of SIGALRM ends the process.
    struct itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);

    EXPECT_GT(g_alarms, 0);
    // One millisecond less than asked allows for readings in whole milliseconds. The wide upper
    // bound allows for a busy machine.
    EXPECT_GE(slept, 299u);
    EXPECT_LT(slept, 10000u);

    start = Common_GetSystemCount64();
    // Seconds and microseconds add up: 1 s and 50000 us make 1050 ms.
    Common_Sleep(1, 50000);
    slept = Common_GetSystemCount64() - start;
    EXPECT_GE(slept, 1049u);
    EXPECT_LT(slept, 20000u);
}

TEST(CommonSys, SystemCountIsMonotonicMilliseconds) {
    uint64_t prev = Common_GetSystemCount64();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = Common_GetSystemCount64();
        // Equal readings are fine, as many calls fit into one millisecond.
        ASSERT_GE(now, prev);
        prev = now;
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t expected = static_cast<uint64_t>(ts.tv_sec) * 1000u;
    // Both sides are compared in seconds with one second of slack, since the two clocks are read
    // one after the other.
    EXPECT_LE(prev / 1000u, expected / 1000u + 1);
    EXPECT_GE(prev / 1000u + 1, expected / 1000u);
}

TEST(CommonSys, LocalTimeMatchesTheLibrary) {
    time_t t = 1700000000;
    struct tm mine, ref;
    ASSERT_EQ(Common_LocalTime_r(&t, &mine), &mine);
    localtime_r(&t, &ref);
    // Comparing through mktime avoids comparing the structures byte by byte, padding included.
    EXPECT_EQ(mktime(&mine), mktime(&ref));
    EXPECT_EQ(Common_LocalTime_r(nullptr, &mine), nullptr);
}

// Leaves an empty, closed file at path_, so that each test can open it in its own mode.
class TempFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/common_sys_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = tmpl;
    }
    // When a test has already removed the file, this fails without effect.
    void TearDown() override { unlink(path_.c_str()); }
    std::string path_;
};

TEST_F(TempFile, OffsetsBeyondFourGigabytes) {
    FILE *fp = Common_File_fOpen(path_.c_str(), "w+b");
    ASSERT_NE(fp, nullptr);
    // 5 GiB and 7 bytes is 5368709127. Cut to 32 bits it would be 1073741831, so a narrow offset
    // shows up. The int64_t is needed because the shift would overflow an int.
    const int64_t far = (int64_t{5} << 30) + 7;  // sparse: no space is used
    ASSERT_EQ(Common_File_fSeek(fp, far, SEEK_SET), 0);
    ASSERT_EQ(Common_File_fWrite("xy", 1, 2, fp), 2u);
    EXPECT_EQ(Common_File_fTell(fp), far + 2);
    // A stream open for update needs a seek between writing and reading. This one also tries a
    // negative offset from the end.
    ASSERT_EQ(Common_File_fSeek(fp, -2, SEEK_END), 0);
    EXPECT_EQ(Common_File_fTell(fp), far);
    char got[2] = {0, 0};
    EXPECT_EQ(Common_File_fRead(got, 1, 2, fp), 2u);
    EXPECT_EQ(std::string(got, 2), "xy");
    EXPECT_EQ(Common_File_fClose(fp), 0);
    EXPECT_EQ(Common_File_fSeek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(Common_File_fTell(nullptr), -1);
}

TEST_F(TempFile, ReadAllAndExistence) {
    std::string content(10000, 'a');
    content[5000] = '\0';  // embedded NUL: the length tells
    FILE *fp = fopen(path_.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(content.data(), 1, content.size(), fp);
    fclose(fp);

    EXPECT_EQ(Common_File_IsExist(path_.c_str()), 1);
    size_t len = 0;
    char *all = Common_File_ReadAll(path_.c_str(), &len);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::string(all, len), content);
    // A terminator follows the content but is not counted in len, which lets strstr work on the
    // result below.
    EXPECT_EQ(all[len], '\0');
    free(all);

    // /proc files report size 0 but have content.
    all = Common_File_ReadAll("/proc/self/status", &len);
    ASSERT_NE(all, nullptr);
    EXPECT_GT(len, 0u);
    EXPECT_NE(strstr(all, "Pid:"), nullptr);
    free(all);

    unlink(path_.c_str());
    EXPECT_EQ(Common_File_IsExist(path_.c_str()), 0);
    EXPECT_EQ(Common_File_ReadAll(path_.c_str(), &len), nullptr);
    EXPECT_EQ(Common_File_IsExist(nullptr), 0);
}

TEST(CommonSysDeathTest, CrashHandlerLogsAndLetsTheSignalEndTheProcess) {
    // This style starts the test program anew for each child instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two things must hold: the child's standard error names the signal, and the child dies from
    // that signal. A handler that returned or exited would fail the second.
    EXPECT_EXIT(
        {
            Common_RegistSigHandle(SIGSEGV);
            raise(SIGSEGV);
            _exit(0);  // not reached when the signal ends the process
        },
        ::testing::KilledBySignal(SIGSEGV), "SIGSEGV");
    EXPECT_EXIT(
        {
            Common_RegistSigHandle(SIGABRT);
            abort();
        },
        ::testing::KilledBySignal(SIGABRT), "SIGABRT.*backtrace");
    // SIGKILL cannot be caught, so registering a handler for it has to fail.
    EXPECT_EQ(Common_RegistSigHandle(SIGKILL), -1);
}

}  // namespace
