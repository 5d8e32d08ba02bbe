// onvifd's start-up chain, signals and shutdown, run as a real process
// against camsim.
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"

namespace {

// Uses lstat, so a symbolic link to a socket does not count as one. A missing path gives false.
bool IsSocket(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Tells a live socket from a leftover file: connecting to a stream socket needs a listener behind
// the path. The connection is closed at once and nothing is sent.
bool CanConnect(const std::string &path) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds, so the zeroed last byte always ends the
    // path.
    strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bool ok = connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

// A socket file without a listener, as a crashed run leaves it.
void MakeStaleSocket(const std::string &path) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    // A failed ASSERT leaves only this helper, not the calling test, which is why the caller
    // checks the result again.
    ASSERT_EQ(system(cmd.c_str()), 0);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the file and close does not remove it. As listen is never called, a later
    // connect is refused.
    ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)), 0);
    close(fd);
}

TEST(Startup, RetriesUntilCamsimAppearsThenCompletesInOrder) {
    DaemonProcess cam;
    ASSERT_TRUE(cam.StartDaemon());
    auto t0 = std::chrono::steady_clock::now();
    // Waits for the third failure line, so at least two pauses between tries have passed.
    ASSERT_TRUE(cam.WaitForLog("ONVIF_MSG_REST_INIT_FAIL\n", 15000, 3)) << cam.Log();
    auto elapsed = std::chrono::steady_clock::now() - t0;
    // Three failures are at least two retry delays of 1000 ms apart.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1800);
    EXPECT_EQ(cam.CountLog("ONVIF_MSG_REST_INIT_DONE"), 0);
    EXPECT_FALSE(IsSocket(cam.UdsPath())) << "no request socket before the start";

    ASSERT_TRUE(cam.StartCamsim());
    ASSERT_TRUE(cam.WaitForLog("ONVIF_MSG_MGR_START_DONE\n", 30000)) << cam.Log();
    std::string log = cam.Log();
    // Offsets in the log stand for time: the line found at the smaller offset was written first.
    size_t restDone = log.find("ONVIF_MSG_REST_INIT_DONE\n");
    size_t mgrInit = log.find("ONVIF_MSG_MGR_INIT_DONE\n");
    size_t started = log.find("ONVIF_MSG_MGR_START_DONE\n");
    ASSERT_NE(restDone, std::string::npos);
    ASSERT_NE(mgrInit, std::string::npos);
    EXPECT_LT(restDone, mgrInit);
    EXPECT_LT(mgrInit, started);
    EXPECT_EQ(cam.CountLog("ONVIF_MSG_MGR_START_FAIL"), 0);
    EXPECT_EQ(cam.CountLog("ONVIF_MSG_INIT_FAIL"), 0);
    EXPECT_TRUE(IsSocket(cam.UdsPath()));
    EXPECT_TRUE(CanConnect(cam.UdsPath()));
    // Searches the whole log of a complete start, including the failed tries.
    EXPECT_EQ(cam.CountLog(cam.ServicePassword()), 0) << "the service password is never logged";
}

TEST(Startup, SigpipeIsLoggedAndSigintEndsNormally) {
    DaemonProcess cam;
    ASSERT_TRUE(cam.Start()) << cam.Log();

    cam.Signal(SIGPIPE);
    ASSERT_TRUE(cam.WaitForLog("RECV SIGPIPE! \n", 10000)) << cam.Log();
    EXPECT_TRUE(cam.WaitForLog("recv signal 13\n", 10000));
    // The default action of SIGPIPE ends a process. The pause gives a delayed exit time to show,
    // as a check straight after the log line could still find the daemon running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(cam.DaemonRunning());
    EXPECT_TRUE(CanConnect(cam.UdsPath())) << "still serving after SIGPIPE";

    cam.Signal(SIGINT);
    EXPECT_EQ(cam.WaitDaemon(40000), 0) << cam.Log();
    // This message is looked for on standard output, while the signal lines are in the log.
    EXPECT_NE(cam.Stdout().find("exit normally\n"), std::string::npos) << cam.Stdout();
    EXPECT_EQ(cam.CountLog("RECV SIGINT! now exit\n"), 1) << cam.Log();
    EXPECT_EQ(cam.CountLog("recv signal 2\n"), 1);
}

// camsim is never started, so the signal arrives while the daemon is still in its retry loop. The
// shutdown must work from there too, with exit status 0.
TEST(Startup, SigintWhileStillRetryingEndsNormally) {
    DaemonProcess cam;
    ASSERT_TRUE(cam.StartDaemon());
    ASSERT_TRUE(cam.WaitForLog("ONVIF_MSG_REST_INIT_FAIL\n", 15000)) << cam.Log();
    cam.Signal(SIGINT);
    EXPECT_EQ(cam.WaitDaemon(40000), 0) << cam.Log();
    EXPECT_NE(cam.Stdout().find("exit normally\n"), std::string::npos);
}

TEST(Startup, StaleSocketFileIsReplaced) {
    DaemonProcess cam;
    MakeStaleSocket(cam.UdsPath());
    ASSERT_TRUE(IsSocket(cam.UdsPath()));
    // Together with the line above this proves the starting point: the file exists but nobody
    // listens. Otherwise the test could pass without any replacement.
    ASSERT_FALSE(CanConnect(cam.UdsPath()));

    // bind fails on a path that already exists, so the daemon can listen here only after the old
    // file is gone.
    ASSERT_TRUE(cam.Start()) << cam.Log();
    ASSERT_TRUE(IsSocket(cam.UdsPath()));
    EXPECT_TRUE(CanConnect(cam.UdsPath())) << "a listener on the old path";
    EXPECT_EQ(cam.CountLog("uds server start failed"), 0);
}

TEST(Startup, SocketFolderIsCreatedReachable) {
    DaemonProcess cam;
    ASSERT_TRUE(cam.Start()) << cam.Log();
    std::string dir = cam.UdsPath().substr(0, cam.UdsPath().rfind('/'));
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The web server runs as another user and must reach the socket.
    EXPECT_EQ(st.st_mode & 0755, 0755u);
}

TEST(Startup, SomethingElseAtTheSocketPathIsLeftAlone) {
    DaemonProcess cam;
    std::string dir = cam.UdsPath().substr(0, cam.UdsPath().rfind('/'));
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    { std::ofstream(cam.UdsPath()) << "not a socket"; }

    // The start is still reported as done although the request socket cannot be created at this
    // path.
    ASSERT_TRUE(cam.Start()) << cam.Log();
    std::ifstream in(cam.UdsPath());
    std::string content;
    std::getline(in, content);
    // The old content proves that the file was neither removed nor overwritten.
    EXPECT_EQ(content, "not a socket");
    EXPECT_GE(cam.CountLog("exists and is not a socket"), 1);
}

TEST(Startup, FixedIpTimerIsArmedOnlyWhileAdaptiveIpRuns) {
    const struct {
        const char *config;
        bool armed;
    } cases[] = {
        {R"({"AdaptiveIp":1,"FixedIp":0,"Timeout":1})", true},
        {R"({"AdaptiveIp":1,"FixedIp":1,"Timeout":1})", false},
        {R"({"AdaptiveIp":0,"FixedIp":0,"Timeout":1})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config);
        // A new process for each case, so an expiry logged in one case cannot count for the next.
        DaemonProcess cam;
        ASSERT_TRUE(cam.StoreOnvifConfig(c.config) && cam.StartCamsim());
        ASSERT_TRUE(cam.StartDaemon());
        ASSERT_TRUE(cam.WaitForLog("ONVIF_MSG_MGR_START_DONE\n", 30000)) << cam.Log();
        // Timeout 1 s: an armed timer has expired well within 3 s.
        EXPECT_EQ(cam.WaitForLog("run time has been exceeded 1!\n", 3000), c.armed) << cam.Log();
    }
}

// The start reads what the Hello announces (the interface's MAC and address,
// the web server's port) before it reports the start done.
TEST(Startup, StartReadsTheInterfaceAndPortForTheHello) {
    DaemonProcess cam;
    cam.SetDaemonEnv("ONVIF_IFNAME", "lo");
    ASSERT_TRUE(cam.Start()) << cam.Log();
    const std::string log = cam.Log();
    // The text ends before the port number, so the test requires that a port is logged but not
    // which one.
    const size_t hello = log.find("hello on lo: mac 000000000000 ip 127.0.0.1 port ");
    ASSERT_NE(hello, std::string::npos) << log;
    EXPECT_LT(hello, log.find("ONVIF_MSG_MGR_START_DONE\n"));
}

}  // namespace
