// Unix-domain request server: one bounded receive per connection, the four
// receive workers, idle connections, the wait lane and parked requests, and
// the stop and send rules.
#include "transport/uds_server.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/settings.h"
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
        FreeDescriptors();
        if (limited_) setrlimit(RLIMIT_NOFILE, &savedLimit_);
        unsetenv("ONVIF_UDS_IDLE_TIMEOUT_MS");
        Settings_ReloadForTest();
    }

    static void SetIdleTimeout(int ms) {
        setenv("ONVIF_UDS_IDLE_TIMEOUT_MS", std::to_string(ms).c_str(), 1);
        Settings_ReloadForTest();
    }

    // Client sockets (not yet connected) on descriptor numbers far above the
    // limit that LimitDescriptors sets, so that they do not count against
    // the server, which shares this process and its limit.
    std::vector<int> HighSockets(int n) {
        struct rlimit now;
        getrlimit(RLIMIT_NOFILE, &now);
        const int base = static_cast<int>(now.rlim_cur < 1024 ? now.rlim_cur : 1024) - 64;
        std::vector<int> fds;
        for (int i = 0; i < n; ++i) {
            int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_GE(s, 0);
            int high = fcntl(s, F_DUPFD_CLOEXEC, base + i);
            EXPECT_GE(high, base);
            close(s);
            fds.push_back(high);
        }
        return fds;
    }

    // Waits (up to 2 s) until the four receive workers sleep in accept: a
    // worker that reaches accept only after the limit is lowered finds no
    // descriptor there. Their names and states from /proc (qemu-user passes
    // both through from the host).
    static void WaitForWorkersInAccept() {
        for (int tries = 0; tries < 200; ++tries) {
            int asleep = 0;
            if (DIR *d = opendir("/proc/self/task")) {
                while (struct dirent *e = readdir(d)) {
                    if (e->d_name[0] == '.') continue;
                    const std::string task = std::string("/proc/self/task/") + e->d_name;
                    char comm[32] = "";
                    char stat[512] = "";
                    if (FILE *f = fopen((task + "/comm").c_str(), "r")) {
                        if (!fgets(comm, sizeof(comm), f)) comm[0] = '\0';
                        fclose(f);
                    }
                    if (strcmp(comm, "UdsRecvData\n") != 0) continue;
                    if (FILE *f = fopen((task + "/stat").c_str(), "r")) {
                        if (!fgets(stat, sizeof(stat), f)) stat[0] = '\0';
                        fclose(f);
                    }
                    const char *state = strrchr(stat, ')');
                    if (state && state[1] == ' ' && state[2] == 'S') ++asleep;
                }
                closedir(d);
            }
            if (asleep >= 4) return;
            std::this_thread::sleep_for(10ms);
        }
    }

    // Lowers the limit and takes every descriptor below it but `free`. A
    // receive worker waiting in accept holds a descriptor of its own
    // besides, taken before the limit was lowered.
    void LimitDescriptors(int free) {
        WaitForWorkersInAccept();
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &savedLimit_), 0);
        int seen = 0;
        int limit = 0;
        while (seen < free + 16) {
            if (fcntl(limit, F_GETFD) < 0) ++seen;
            ++limit;
        }
        struct rlimit lower = savedLimit_;
        lower.rlim_cur = static_cast<rlim_t>(limit);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
        limited_ = true;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) hogs_.push_back(fd);
        for (int i = 0; i < free && !hogs_.empty(); ++i) {
            close(hogs_.back());
            hogs_.pop_back();
        }
    }
    void FreeDescriptors() {
        for (int fd : hogs_) close(fd);
        hogs_.clear();
    }

    void ConnectFd(int fd) const {
        struct sockaddr_un addr;
        memset(&addr, 0, sizeof(addr));
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)), 0)
            << strerror(errno);
    }

    // True when the server closed the connection within `ms` without sending.
    static bool ClosedWithin(int fd, int ms) {
        struct timeval tv = {ms / 1000, (ms % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        char c;
        ssize_t n;
        do {
            n = recv(fd, &c, 1, 0);
        } while (n < 0 && errno == EINTR);
        return n == 0;
    }

    void Start(UdsRecvCallback cb, void *user, int pollMs = 50) {
        ASSERT_EQ(Utils_UdsServerStart(path_.c_str(), pollMs, 16384, cb, user, &server_), 0);
        ASSERT_NE(server_, nullptr);
    }

    int Connect() const {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        ConnectFd(fd);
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

    // Sends `text` on a new connection, which stays open.
    int Send(const std::string &text) const {
        int fd = Connect();
        SendAll(fd, text);
        return fd;
    }
    // Sends `text` on a new connection and reads the whole answer.
    std::string Ask(const std::string &text) const {
        int fd = Send(text);
        std::string reply = ReadAll(fd);
        close(fd);
        return reply;
    }
    // The process may open `n` descriptors (until TearDown).
    void SetDescriptorLimit(rlim_t n) {
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &savedLimit_), 0);
        struct rlimit lower = savedLimit_;
        lower.rlim_cur = n;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
        limited_ = true;
    }

    std::string dir_;
    std::string path_;
    UdsServer *server_ = nullptr;
    struct rlimit savedLimit_ {};
    bool limited_ = false;
    std::vector<int> hogs_;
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

    static UdsNext Callback(UdsServer *server, int conn, const char *data, int len, void *user) {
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
        return UdsNext_Done();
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

TEST_F(UdsServerTest, PeerThatSendsNothingIsClosedAfterTheIdleTime) {
    SetIdleTimeout(200);
    Recorder rec;
    Start(Recorder::Callback, &rec);
    int idle = Connect();
    int busy = Connect();
    SendAll(busy, "req");
    EXPECT_EQ(ReadAll(busy), "OK");
    close(busy);
    EXPECT_TRUE(ClosedWithin(idle, 5000));
    close(idle);
    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);
    EXPECT_EQ(rec.calls, 1);
}

// A reply of many megabytes to a peer that never reads: the write gives up
// after the idle time instead of holding the worker.
struct BigReply {
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    static UdsNext Callback(UdsServer *server, int conn, const char *, int, void *user) {
        BigReply *b = static_cast<BigReply *>(user);
        const std::string reply(32 << 20, 'x');
        b->result = Utils_UdsSendData(server, conn, reply.data(), reply.size());
        b->done = true;
        return UdsNext_Done();
    }
};

TEST_F(UdsServerTest, ReplyToAPeerThatDoesNotReadGivesUpAfterTheIdleTime) {
    SetIdleTimeout(200);
    BigReply b;
    Start(BigReply::Callback, &b);
    int fd = Connect();
    SendAll(fd, "req");
    for (int i = 0; i < 10000 && !b.done; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(b.done);
    EXPECT_EQ(b.result.load(), -1);
    close(fd);
}

// Out of descriptors with idle peers around: the oldest idle connection is
// closed to make room, the request is served, and the episode is logged
// once, not once per failed accept.
TEST_F(UdsServerTest, OutOfDescriptorsShedsTheOldestIdlePeerAndLogsOnce) {
    LogCapture log;
    Recorder rec;
    Start(Recorder::Callback, &rec);
    std::vector<int> clients = HighSockets(13);
    LimitDescriptors(2);
    for (int i = 0; i < 12; ++i) ConnectFd(clients[static_cast<size_t>(i)]);  // more than fit
    const int request = clients[12];
    ConnectFd(request);
    SendAll(request, "req");
    EXPECT_EQ(ReadAll(request), "OK");
    EXPECT_TRUE(ClosedWithin(clients[0], 2000));  // the oldest made room
    EXPECT_EQ(log.CountContaining("bad accept"), 1);
    // The episode ends once accepts have worked for a while.
    for (int i = 0; i < 40 && log.CountContaining("accept works again") == 0; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log.CountContaining("accept works again after"), 1);
    for (int fd : clients) close(fd);
}

// Requests that may wait go to the wait lane: while many of them are held
// there, the four receive workers still answer the rest at once; past the
// lane's room the receive callback is told to answer itself.
// Counts kept by callbacks on the server's threads, and waited for by the test.
struct Tally {
    std::mutex lock;
    std::condition_variable changed;
    void Bump(int *count) {
        std::lock_guard<std::mutex> g(lock);
        ++*count;
        changed.notify_all();
    }
    bool WaitFor(const std::function<bool()> &pred) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, 20s, pred);
    }
};

// "wait" may wait: it runs in place on three receive workers and on the
// wait lane beyond them, held at a gate; a refused one answers "BUSY".
struct Lane : Tally {
    bool open = false;
    int asked = 0;    // "wait" requests the callback returned
    int entered = 0;  // of them, held at the gate
    int refused = 0;
    static void Held(UdsServer *server, int conn, void *user) {
        Lane *l = static_cast<Lane *>(user);
        l->Bump(&l->entered);
        {
            std::unique_lock<std::mutex> g(l->lock);
            l->changed.wait(g, [l] { return l->open; });
        }
        Utils_UdsSendData(server, conn, "LATE", 4);
    }
    static void Refuse(UdsServer *server, int conn, void *user, UdsRefusal why) {
        Lane *l = static_cast<Lane *>(user);
        EXPECT_EQ(why, UDS_LANE_FULL);
        l->Bump(&l->refused);
        Utils_UdsSendData(server, conn, "BUSY", 4);
    }
    static UdsNext Callback(UdsServer *server, int conn, const char *data, int, void *user) {
        Lane *l = static_cast<Lane *>(user);
        if (strncmp(data, "wait", 4) == 0) {
            l->Bump(&l->asked);
            return UdsNext{UDS_WAIT, Held, nullptr, Refuse, l, 0};
        }
        Utils_UdsSendData(server, conn, "OK", 2);
        return UdsNext_Done();
    }
};

TEST_F(UdsServerTest, WaitLaneKeepsTheReceiveWorkersFreeAndRefusesWhenFull) {
    SetDescriptorLimit(512);  // the lane's queue is its least, 128
    Lane lane;
    Start(Lane::Callback, &lane);
    const int kHeld = 3 + 16 + 128;  // in place, the lane's threads and its queue
    std::vector<int> held;
    for (int i = 0; i < kHeld; ++i) held.push_back(Send("wait"));
    ASSERT_TRUE(lane.WaitFor([&] { return lane.asked == kHeld && lane.entered == 3 + 16; }));
    // The last of them may still be on their way into the queue.
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Ask("now"), "OK");  // twice the receive workers
    EXPECT_EQ(Ask("wait"), "BUSY");
    {
        std::lock_guard<std::mutex> g(lane.lock);
        lane.open = true;
        lane.changed.notify_all();
    }
    for (int fd : held) {
        EXPECT_EQ(ReadAll(fd), "LATE");
        close(fd);
    }
    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);
    EXPECT_EQ(lane.refused, 1);
}

// Requests that may wait run in place on at most three receive workers and
// go to the wait lane beyond them, so the fourth worker answers the rest
// while a stalled camera holds all three. The shares come back as their
// requests end; a late connection, already on the lane, always runs in place.
struct InPlace : Tally {
    bool open = false;
    int here = 0;  // run on a receive worker
    int lane = 0;  // run on a lane thread
    void Gate(bool isOpen) {
        std::lock_guard<std::mutex> g(lock);
        open = isOpen;
        changed.notify_all();
    }
    void Hold() {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [this] { return open; });
    }
    static void Held(UdsServer *server, int conn, void *user) {
        InPlace *p = static_cast<InPlace *>(user);
        char name[16] = {};
        prctl(PR_GET_NAME, name, 0, 0, 0);
        const bool onLane = strcmp(name, "UdsWaitLane") == 0;
        p->Bump(onLane ? &p->lane : &p->here);
        p->Hold();
        Utils_UdsSendData(server, conn, onLane ? "LANE" : "HERE", 4);
    }
    static UdsNext Callback(UdsServer *server, int conn, const char *data, int, void *user) {
        if (strncmp(data, "wait", 4) != 0) {
            Utils_UdsSendData(server, conn, "OK", 2);
            return UdsNext_Done();
        }
        return UdsNext{UDS_WAIT, Held, nullptr, nullptr, user, 0};
    }
};

TEST_F(UdsServerTest, RequestsThatMayWaitRunInPlaceOnThreeWorkersAtMost) {
    InPlace p;
    Start(InPlace::Callback, &p);
    std::vector<int> held;
    for (int i = 0; i < 8; ++i) held.push_back(Send("wait"));
    ASSERT_TRUE(p.WaitFor([&] { return p.here + p.lane == 8; }));
    EXPECT_EQ(p.here, 3);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Ask("now"), "OK");  // twice the receive workers

    // Late: it waits idle past the worker's wait for first bytes.
    const int late = Connect();
    std::this_thread::sleep_for(200ms);
    SendAll(late, "wait");
    ASSERT_TRUE(p.WaitFor([&] { return p.lane == 6; }));
    p.Gate(true);
    std::vector<std::string> replies;
    for (int fd : held) {
        replies.push_back(ReadAll(fd));
        close(fd);
    }
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "HERE"), 3);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "LANE"), 5);
    EXPECT_EQ(ReadAll(late), "LANE");  // where it already was: no worker's share
    close(late);

    // All three shares are free again.
    p.Gate(false);
    held.clear();
    for (int i = 0; i < 3; ++i) held.push_back(Send("wait"));
    ASSERT_TRUE(p.WaitFor([&] { return p.here == 6; }));
    p.Gate(true);
    for (int fd : held) {
        EXPECT_EQ(ReadAll(fd), "HERE");
        close(fd);
    }
    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);
    EXPECT_EQ(p.lane, 6);
}

// Out of descriptors with nothing idle to shed: the requests that wait (three
// in place, one on the wait lane) keep theirs, so the free worker comes back
// to accept with none left.
// Accepting rests instead of spinning, and the waiting peer is served once
// descriptors are free.
TEST_F(UdsServerTest, OutOfDescriptorsWithNothingToShedRestsAndServesLater) {
    LogCapture log;
    Lane lane;
    Start(Lane::Callback, &lane);
    std::vector<int> clients = HighSockets(5);
    LimitDescriptors(0);
    for (int i = 0; i < 4; ++i) {
        ConnectFd(clients[static_cast<size_t>(i)]);
        SendAll(clients[static_cast<size_t>(i)], "wait");
    }
    ASSERT_TRUE(lane.WaitFor([&] { return lane.entered == 4; }));
    const int late = clients[4];
    ConnectFd(late);
    SendAll(late, "now");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(log.CountContaining("bad accept"), 1);
    FreeDescriptors();
    EXPECT_EQ(ReadAll(late), "OK");
    {
        std::lock_guard<std::mutex> g(lane.lock);
        lane.open = true;
        lane.changed.notify_all();
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadAll(clients[static_cast<size_t>(i)]), "LATE");
    for (int fd : clients) close(fd);
}

// Requests parked for a pause: "hold" parks for a minute, "soon" for 200 ms
// and "late" for 3 s; each continuation answers "RESUMED" on the wait lane,
// and a drop counts the requests released unanswered. A full park makes the
// callback answer "BUSY".
struct Park : Tally {
    int asked = 0;  // parks the callback returned
    int resumed = 0;
    int dropped = 0;
    int refused = 0;
    static Park *self;
    static void Resume(UdsServer *server, int conn, void *arg) {
        EXPECT_EQ(arg, self);
        Utils_UdsSendData(server, conn, "RESUMED", 7);
        self->Bump(&self->resumed);
    }
    static void Drop(void *arg) {
        EXPECT_EQ(arg, self);
        self->Bump(&self->dropped);
    }
    static void Refuse(UdsServer *server, int conn, void *arg, UdsRefusal why) {
        EXPECT_EQ(arg, self);
        EXPECT_EQ(why, UDS_PARK_FULL);
        self->Bump(&self->refused);
        Utils_UdsSendData(server, conn, "BUSY", 4);
    }
    static UdsNext Callback(UdsServer *server, int conn, const char *data, int, void *) {
        const unsigned delay = strcmp(data, "hold") == 0   ? 60000
                               : strcmp(data, "soon") == 0 ? 200
                               : strcmp(data, "late") == 0 ? 3000
                                                           : 0;
        if (delay == 0) {
            Utils_UdsSendData(server, conn, "OK", 2);
            return UdsNext_Done();
        }
        self->Bump(&self->asked);
        return UdsNext{UDS_PARK, Resume, Drop, Refuse, self, delay};
    }
};
Park *Park::self = nullptr;

// True when `fd` has bytes to read or was closed by the server.
bool Answered(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// Parked requests hold no thread: with the park full, the receive workers
// still answer at once and the wait lane is free; one more is refused. A
// peer that leaves frees its slot at once, a park comes due after its
// pause (a short one before a long one parked earlier), and the stop
// releases the rest unanswered.
TEST_F(UdsServerTest, ParkedRequestsHoldNoThreadAndLeavingPeersFreeTheirSlots) {
    SetDescriptorLimit(512);  // the park holds its least, 128
    Park park;
    Park::self = &park;
    // A long poll period: a short park must wake the server thread itself.
    Start(Park::Callback, nullptr, 5000);

    const int kRoom = 128;
    const auto lateSent = std::chrono::steady_clock::now();
    const int late = Send("late");
    std::vector<int> held;
    for (int i = 0; i < kRoom - 1; ++i) held.push_back(Send("hold"));
    ASSERT_TRUE(park.WaitFor([&] { return park.asked == kRoom; }));
    // The last of them may still be on their way into the park.
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Ask("now"), "OK");  // twice the receive workers
    EXPECT_EQ(Ask("hold"), "BUSY");                           // refused, then dropped
    ASSERT_TRUE(park.WaitFor([&] { return park.dropped == 1; }));

    // A peer that hangs up is released at once, and its slot serves another.
    close(held.back());
    held.pop_back();
    ASSERT_TRUE(park.WaitFor([&] { return park.dropped == 2; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("soon"), "RESUMED");
    // The server counts whole milliseconds: its 200 may end up to one early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 199ms);
    // Only meaningful while the 3 s are not over (a loaded machine may take
    // longer to park the others).
    const bool lateDue = std::chrono::steady_clock::now() - lateSent >= 2900ms;
    if (!lateDue) {
        EXPECT_FALSE(Answered(late)) << "the 3 s park ended with the 200 ms one";
    }
    EXPECT_EQ(ReadAll(late), "RESUMED");
    close(late);

    ASSERT_EQ(Utils_UdsServerStop(&server_), 0);
    for (int fd : held) {
        EXPECT_EQ(ReadAll(fd), "");  // closed unanswered
        close(fd);
    }
    EXPECT_EQ(park.resumed, 2);
    EXPECT_EQ(park.dropped, kRoom - 1 + 1);  // the refused one too
    EXPECT_EQ(park.refused, 1);
}

// A request in flight while the server stops: its reply is refused.
struct StopDuringCall {
    std::atomic<bool> entered{false};
    std::atomic<int> sendResult{1};
    static UdsNext Callback(UdsServer *server, int conn, const char *, int, void *user) {
        StopDuringCall *s = static_cast<StopDuringCall *>(user);
        s->entered = true;
        for (int i = 0; i < 20000 && Utils_UdsServerIsRunning(server); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        s->sendResult = Utils_UdsSendData(server, conn, "late", 4);
        return UdsNext_Done();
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

UdsNext NoCallback(UdsServer *, int, const char *, int, void *) { return UdsNext_Done(); }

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
