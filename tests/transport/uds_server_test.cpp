// Unix-domain request server: one bounded receive per connection, the four
// receive workers, idle connections, and the stop and send rules.
#include "transport/uds_server.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

using namespace std::chrono_literals;

class UdsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/uds_server_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/unix";
    }
    void TearDown() override {
        if (server_) Utils_UdsServerStop(&server_);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    void Start(UdsRecvCallback cb, void *user, int pollMs = 50) {
        ASSERT_EQ(Utils_UdsServerStart(path_.c_str(), pollMs, 16384, cb, user, &server_), 0);
        ASSERT_NE(server_, nullptr);
    }

    int Connect() const {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        struct sockaddr_un addr;
        memset(&addr, 0, sizeof(addr));
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)), 0)
            << strerror(errno);
        return fd;
    }

    // Reads until the server closes the connection.
    static std::string ReadAll(int fd) {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // end of stream, or a reset after the reply
            }
        }
        return out;
    }

    static void SendAll(int fd, const std::string &text) {
        size_t off = 0;
        while (off < text.size()) {
            ssize_t n = send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << strerror(errno);
            off += static_cast<size_t>(n);
        }
    }

    std::string dir_;
    std::string path_;
    UdsServer *server_ = nullptr;
};

// Records what the callback saw and answers with a fixed text; optionally
// holds every call at a gate until the test opens it.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    int active = 0;
    int maxActive = 0;
    bool gated = false;
    bool open = false;
    std::vector<int> lengths;
    bool terminated = true;

    static void Callback(UdsServer *server, int conn, const char *data, int len, void *user) {
        Recorder *r = static_cast<Recorder *>(user);
        {
            std::unique_lock<std::mutex> g(r->lock);
            ++r->calls;
            ++r->active;
            if (r->active > r->maxActive) r->maxActive = r->active;
            r->lengths.push_back(len);
            if (data[len] != '\0') r->terminated = false;
            r->changed.notify_all();
            r->changed.wait(g, [r] { return !r->gated || r->open; });
            --r->active;
        }
        static const char kReply[] = "OK";
        Utils_UdsSendData(server, conn, kReply, sizeof(kReply) - 1);
    }

    bool WaitFor(const std::function<bool()> &pred) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, 20s, pred);
    }
    void Open() {
        std::lock_guard<std::mutex> g(lock);
        open = true;
        changed.notify_all();
    }
};

TEST_F(UdsServerTest, LongRequestReachesCallbackAsOneBoundedTerminatedReceive) {
    Recorder rec;
    Start(Recorder::Callback, &rec);
    int fd = Connect();
    SendAll(fd, std::string(20000, 'a'));
    EXPECT_EQ(ReadAll(fd), "OK");
    close(fd);
    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);

    ASSERT_EQ(rec.calls, 1);  // the rest of the request is never read
    EXPECT_GT(rec.lengths[0], 0);
    EXPECT_LE(rec.lengths[0], 16384);
    EXPECT_TRUE(rec.terminated);
}

TEST_F(UdsServerTest, PeerThatClosesWithoutSendingCausesNoCallback) {
    Recorder rec;
    Start(Recorder::Callback, &rec);
    for (int i = 0; i < 3; ++i) close(Connect());
    int fd = Connect();
    SendAll(fd, "POST / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(ReadAll(fd), "OK");
    close(fd);
    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);  // drains every queued job
    EXPECT_EQ(rec.calls, 1);
}

TEST_F(UdsServerTest, FourRequestsRunAtOnceAndTheFifthWaits) {
    Recorder rec;
    rec.gated = true;
    Start(Recorder::Callback, &rec);
    std::vector<int> fds;
    for (int i = 0; i < 5; ++i) {
        fds.push_back(Connect());
        SendAll(fds.back(), "req");
    }
    ASSERT_TRUE(rec.WaitFor([&] { return rec.active == 4; }));
    // The fifth stays queued while the four workers are busy.
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard<std::mutex> g(rec.lock);
        EXPECT_EQ(rec.calls, 4);
    }
    rec.Open();
    for (int fd : fds) {
        EXPECT_EQ(ReadAll(fd), "OK");
        close(fd);
    }
    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);
    EXPECT_EQ(rec.calls, 5);
    EXPECT_EQ(rec.maxActive, 4);
}

TEST_F(UdsServerTest, IdleConnectionsHoldNoWorker) {
    Recorder rec;
    rec.gated = true;
    Start(Recorder::Callback, &rec);
    std::vector<int> idle;
    for (int i = 0; i < 6; ++i) idle.push_back(Connect());
    std::vector<int> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(Connect());
        SendAll(busy.back(), "req");
    }
    // All four workers are free for the requests despite six idle peers.
    EXPECT_TRUE(rec.WaitFor([&] { return rec.active == 4; }));
    rec.Open();
    for (int fd : busy) {
        EXPECT_EQ(ReadAll(fd), "OK");
        close(fd);
    }
    // An idle connection is still served once it speaks.
    SendAll(idle[0], "late");
    EXPECT_EQ(ReadAll(idle[0]), "OK");
    for (int fd : idle) close(fd);
    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);
    EXPECT_EQ(rec.calls, 5);
}

// A request in flight while the server stops: its reply is refused.
struct StopDuringCall {
    std::atomic<bool> entered{false};
    std::atomic<int> sendResult{1};
    static void Callback(UdsServer *server, int conn, const char *, int, void *user) {
        StopDuringCall *s = static_cast<StopDuringCall *>(user);
        s->entered = true;
        for (int i = 0; i < 20000 && Utils_UdsServerIsRunning(server); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        s->sendResult = Utils_UdsSendData(server, conn, "late", 4);
    }
};

TEST_F(UdsServerTest, StopWaitsForRequestsRefusesLateRepliesAndOnlyWorksOnce) {
    StopDuringCall s;
    Start(StopDuringCall::Callback, &s);
    int fd = Connect();
    SendAll(fd, "req");
    for (int i = 0; i < 20000 && !s.entered; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(s.entered);

    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);
    EXPECT_EQ(s.sendResult.load(), -1);  // the callback had finished before Stop returned
    EXPECT_EQ(ReadAll(fd), "");          // nothing written, connection closed
    close(fd);

    EXPECT_EQ(server_, nullptr);
    EXPECT_EQ(Utils_UdsServerStop(&server_), -1);
    EXPECT_EQ(Utils_UdsServerStop(nullptr), -1);
    EXPECT_EQ(Utils_UdsSendData(nullptr, 0, "x", 1), -1);
}

void NoCallback(UdsServer *, int, const char *, int, void *) {}

TEST_F(UdsServerTest, BadParametersAndSetUpFailuresLeaveNoServer) {
    LogCapture log;
    UdsServer *h = reinterpret_cast<UdsServer *>(0x1);
    EXPECT_EQ(Utils_UdsServerStart(nullptr, 1000, 16384, NoCallback, nullptr, &h), -1);
    EXPECT_EQ(Utils_UdsServerStart(path_.c_str(), 0, 16384, NoCallback, nullptr, &h), -1);
    EXPECT_EQ(Utils_UdsServerStart(path_.c_str(), 1000, 16384, nullptr, nullptr, &h), -1);
    EXPECT_EQ(Utils_UdsServerStart(path_.c_str(), 1000, 16384, NoCallback, nullptr, nullptr), -1);
    EXPECT_EQ(log.Count("parameters error\n"), 4);

    std::string missingDir = dir_ + "/no/such/dir/unix";
    h = nullptr;
    EXPECT_EQ(Utils_UdsServerStart(missingDir.c_str(), 1000, 16384, NoCallback, nullptr, &h), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(log.CountContaining("bind error"), 1);

    // A path that does not fit is refused rather than cut.
    std::string longPath = dir_ + "/" + std::string(120, 'p');
    EXPECT_EQ(Utils_UdsServerStart(longPath.c_str(), 1000, 16384, NoCallback, nullptr, &h), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(access(longPath.substr(0, 107).c_str(), F_OK), -1);

    // The path is not removed beforehand: a second server on it fails to bind.
    Start(NoCallback, nullptr);
    EXPECT_EQ(Utils_UdsServerStart(path_.c_str(), 1000, 16384, NoCallback, nullptr, &h), -1);
    EXPECT_EQ(h, nullptr);
}

}  // namespace
