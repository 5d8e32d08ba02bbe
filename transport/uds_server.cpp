// Unix-domain request server: four receive workers wait in accept on the
// listening socket (the kernel wakes exactly one per connection); the worker
// that accepts a connection also reads it, calls the receive callback (which
// writes the reply) and closes it. Connections that have sent nothing yet
// wait in the poll set of the server thread. A request that may wait runs
// in place on up to 3 of the 4 workers, beyond them it is handed to the
// wait lane, a pool of its own; one that must pause first is
// parked in the server thread's poll set until its time has come. Started
// and stopped by the manager; the dispatcher writes through it.
#include "transport/uds_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "platform/common_sys.h"
#include "runtime/settings.h"
#include "runtime/thread_pool.h"
#include "transport/unique_fd.h"

namespace {

// The web server may open as many connections at once as it has clients;
// the kernel caps this at net.core.somaxconn. A full backlog makes the web
// server's non-blocking connect fail at once (its 502).
constexpr int kListenBacklog = SOMAXCONN;
constexpr int kRecvThreads = 4;
// Receive workers run the whole request path (parse, handler, reply); every
// buffer on it lives on the heap, so 64 KiB of stack is plenty. Sanitizer
// builds need several times that.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kRecvStackSize = 4 * 65536;
#else
constexpr size_t kRecvStackSize = 65536;
#endif
// Receive workers that may run requests that may wait in place (the rest
// hand them to the wait lane): one worker always stays for the others.
constexpr int kInPlaceMax = kRecvThreads - 1;
constexpr size_t kMaxPathLen = 106;
// The wait lane: requests that may block (device calls, pauses) run here, so
// that a stalled configuration service never takes the receive workers that
// requests needing no device call use. Its threads end after a minute idle;
// requests beyond its threads wait in its queue, and beyond the queue the
// lane refuses (the caller answers at once). Each busy lane thread holds a
// request's buffers and documents (about 100 KiB resident at the peak), so
// the camera's memory, not the load, sets how many run at once.
constexpr int kLaneThreads = 16;
// Each waiting request holds its connection: the lane's queue, and apart
// from it the parked requests (those that pause before they run), may each
// take a quarter of the descriptors the process may open, at least 128 and
// at most 1024.
constexpr int kShareMin = 128;
constexpr int kShareMax = 1024;
constexpr int kLaneIdleSeconds = 60;
// After a failed accept for want of descriptors with no idle connection to
// shed, the listening socket rests this long (it stays readable, and polling
// it at once would spin).
constexpr int kAcceptBackoffMs = 100;
// A worker that accepted a connection before its first bytes arrived waits
// this long for them (the web server writes right after connecting) before
// it leaves the connection to the server thread as idle.
constexpr int kFirstBytesWaitMs = 10;
// An episode of failed accepts ends after this long without a failure.
constexpr uint64_t kEpisodeQuietMs = 1000;

constexpr size_t kServerStackSize = 524288;

// Keys of the server thread's poll set: the stop signal, the wake-up of a
// new park, from kFirstConnKey on one per idle connection, and with
// kParkedKeyBit set one per parked connection.
constexpr uint64_t kStopKey = 1;
constexpr uint64_t kWakeKey = 2;
constexpr uint64_t kFirstConnKey = 3;
constexpr uint64_t kParkedKeyBit = uint64_t(1) << 63;

// Connections accepted but not yet readable, oldest first. They all share
// one idle time-out, so accept order is also expiry order. Each carries a
// key of its own in the poll set rather than its descriptor: a descriptor
// closed and reused meanwhile is never mistaken for the connection that had
// it before. Guarded by the server's `lock`.
class IdleConns {
public:
    IdleConns() = default;
    ~IdleConns() { CloseAll(); }
    IdleConns(const IdleConns &) = delete;
    IdleConns &operator=(const IdleConns &) = delete;

    bool Add(int epollFd, int fd, uint64_t nowMs) {
        const uint64_t key = nextKey_++;
        struct epoll_event ev;
        memset(&ev, 0, sizeof(ev));
        ev.events = EPOLLIN;
        ev.data.u64 = key;
        if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
        order_.push_back(Entry{fd, key, nowMs});
        index_[key] = std::prev(order_.end());
        return true;
    }
    // Takes the connection out of the poll set and the list and returns its
    // descriptor, still open; -1 when it is no longer idle (shed or expired).
    int Remove(int epollFd, uint64_t key) {
        auto it = index_.find(key);
        if (it == index_.end()) return -1;
        const int fd = it->second->fd;
        epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        order_.erase(it->second);
        index_.erase(it);
        return fd;
    }
    // Closes the oldest idle connection; false when there is none.
    bool ShedOldest(int epollFd) {
        if (order_.empty()) return false;
        close(Remove(epollFd, order_.front().key));
        return true;
    }
    // Closes the connections that have been idle for `timeoutMs`.
    void Expire(int epollFd, uint64_t nowMs, uint64_t timeoutMs) {
        while (!order_.empty() && nowMs - order_.front().acceptedMs >= timeoutMs)
            ShedOldest(epollFd);
    }
    // Milliseconds until the oldest expires (-1: none idle).
    int64_t MsToNextExpiry(uint64_t nowMs, uint64_t timeoutMs) const {
        if (order_.empty()) return -1;
        const uint64_t due = order_.front().acceptedMs + timeoutMs;
        return due > nowMs ? static_cast<int64_t>(due - nowMs) : 0;
    }
    void CloseAll() {
        for (const Entry &e : order_) close(e.fd);
        order_.clear();
        index_.clear();
    }

private:
    struct Entry {
        int fd;
        uint64_t key;
        uint64_t acceptedMs;
    };
    uint64_t nextKey_ = kFirstConnKey;
    std::list<Entry> order_;
    std::unordered_map<uint64_t, std::list<Entry>::iterator> index_;
};

// Requests parked until their pause has passed, due first. The server
// thread watches each connection for its peer's hang-up only (no EPOLLIN:
// bytes beyond the request are never read, and must not wake anyone), so
// a peer that leaves is released at once, and hands each that comes due to
// the wait lane. Keys as for IdleConns. Guarded by the server's `lock`.
class ParkedConns {
public:
    struct Entry {
        int fd;
        UdsRunFn fn;
        UdsDropFn drop;
        void *arg;
    };

    ParkedConns() = default;
    ParkedConns(const ParkedConns &) = delete;
    ParkedConns &operator=(const ParkedConns &) = delete;

    size_t Size() const { return byKey_.size(); }

    bool Add(int epollFd, const Entry &e, uint64_t dueMs) {
        const uint64_t key = kParkedKeyBit | nextKey_++;
        struct epoll_event ev;
        memset(&ev, 0, sizeof(ev));
        ev.events = 0;  // EPOLLHUP and EPOLLERR are always reported
        ev.data.u64 = key;
        if (epoll_ctl(epollFd, EPOLL_CTL_ADD, e.fd, &ev) != 0) return false;
        byKey_[key] = byDue_.emplace(dueMs, Slot{key, e});
        return true;
    }
    // Takes one out of the poll set; false when it is no longer parked.
    bool Take(int epollFd, uint64_t key, Entry *out) {
        auto it = byKey_.find(key);
        if (it == byKey_.end()) return false;
        *out = Erase(epollFd, it->second);
        return true;
    }
    // Takes every one due by `nowMs` (every one with `all`).
    void TakeDue(int epollFd, uint64_t nowMs, bool all, std::vector<Entry> *out) {
        while (!byDue_.empty() && (all || byDue_.begin()->first <= nowMs))
            out->push_back(Erase(epollFd, byDue_.begin()));
    }
    // Milliseconds until the first comes due (-1: none parked).
    int64_t MsToNextDue(uint64_t nowMs) const {
        if (byDue_.empty()) return -1;
        const uint64_t due = byDue_.begin()->first;
        return due > nowMs ? static_cast<int64_t>(due - nowMs) : 0;
    }

private:
    struct Slot {
        uint64_t key;
        Entry entry;
    };
    using ByDue = std::multimap<uint64_t, Slot>;
    Entry Erase(int epollFd, ByDue::iterator it) {
        const Entry e = it->second.entry;
        epoll_ctl(epollFd, EPOLL_CTL_DEL, e.fd, nullptr);
        byKey_.erase(it->second.key);
        byDue_.erase(it);
        return e;
    }
    uint64_t nextKey_ = 1;
    ByDue byDue_;
    std::unordered_map<uint64_t, ByDue::iterator> byKey_;
};

// An episode of failed accepts (the process out of descriptors): the
// listening socket stays readable then, so each failure either sheds the
// oldest idle connection to make room or rests the socket for a while, and
// the episode is logged once when it begins and once when it ends, never
// per attempt. Guarded by the server's `lock`.
struct AcceptEpisode {
    bool failing = false;  // inside an episode of failed accepts
    long failures = 0;     // in this episode
    long shed = 0;         // idle connections closed to make room
    uint64_t lastFailureMs = 0;
};

}  // namespace

struct UdsServer {
    std::atomic<int32_t> running{0};
    int pollMs = 0;
    int bufSize = 0;
    // A peer that sends nothing for this long after connecting is closed,
    // and a reply write that makes no progress for this long (a peer that
    // does not read) gives up, so that no peer can hold a descriptor or a
    // receive worker for ever.
    int idleTimeoutMs = 0;
    UniqueFd listenFd;
    UniqueFd epollFd;  // the server thread's: idle and parked connections, stopFd, wakeFd
    UniqueFd stopFd;   // eventfd: readable once the server stops
    UniqueFd wakeFd;   // eventfd: a park due before the server thread's next wake-up
    UdsRecvCallback cb = nullptr;
    void *userData = nullptr;
    pthread_t workers[kRecvThreads]{};
    int workerCount = 0;
    pthread_t thread{};
    bool threadStarted = false;
    ThrPool *lane = nullptr;
    int laneQueue = kShareMin;
    std::atomic<int> laneJobs{0};  // queued or running in the lane
    std::atomic<int> inPlace{0};   // receive workers running such requests in place
    size_t parkedMax = kShareMin;

    // The idle and parked connections, the accept episode and when the
    // server thread wakes next: shared by the workers and the server thread.
    std::mutex lock;
    IdleConns idle;
    ParkedConns parked;
    AcceptEpisode episode;
    uint64_t nextWakeMs = 0;
};

namespace {

struct LaneJob {
    UdsServer *server;
    UniqueFd conn;
    UdsRunFn fn;
    void *arg;
};

// Lane threads only ever run lane jobs: each is named once, not per job.
void NameLaneThread() {
    static thread_local bool named = false;
    if (!named) {
        prctl(PR_SET_NAME, "UdsWaitLane", 0, 0, 0);
        named = true;
    }
}

void UdsLaneRun(void *arg) {
    std::unique_ptr<LaneJob> job(static_cast<LaneJob *>(arg));
    NameLaneThread();
    {
        CommonLogBatch lines;  // the request's log lines in one write
        job->fn(job->server, job->conn.Get(), job->arg);
    }
    job->server->laneJobs.fetch_sub(1);
    // The connection is closed with the job.
}

// Registers a connection that has sent nothing yet; closes it when that fails.
void AddIdle(UdsServer *server, int fd) {
    std::lock_guard<std::mutex> guard(server->lock);
    if (!server->idle.Add(server->epollFd.Get(), fd, Common_GetSystemCount64())) {
        LOG_ERR("epoll add fail : fd = %d\n", fd);
        close(fd);
    }
}

// Hands the rest of a request to the wait lane. False when the lane is full
// or the server stops (the caller still owns `arg`).
bool Defer(UdsServer *server, int conn, UdsRunFn fn, void *arg) {
    if (server->running.load() != 1) return false;
    if (server->laneJobs.fetch_add(1) >= kLaneThreads + server->laneQueue) {
        server->laneJobs.fetch_sub(1);
        return false;
    }
    LaneJob *job = new LaneJob{server, UniqueFd(conn), fn, arg};
    if (pthread_pool_add_one(server->lane, UdsLaneRun, job) != 0) {
        job->conn.Release();  // still the receive worker's
        delete job;
        server->laneJobs.fetch_sub(1);
        return false;
    }
    return true;
}

// Parks a request for `delayMs`, after which it runs on the wait lane. False
// when the park is full or the server stops (the caller still owns `arg`).
bool Park(UdsServer *server, int conn, unsigned delayMs, UdsRunFn fn, UdsDropFn drop, void *arg) {
    const uint64_t dueMs = Common_GetSystemCount64() + delayMs;
    bool wake;
    {
        std::lock_guard<std::mutex> guard(server->lock);
        // Checked under the lock: the stop releases the parked requests under it.
        if (server->running.load() != 1 || server->parked.Size() >= server->parkedMax) return false;
        if (!server->parked.Add(server->epollFd.Get(), ParkedConns::Entry{conn, fn, drop, arg},
                                dueMs))
            return false;
        wake = dueMs < server->nextWakeMs;
        if (wake) server->nextWakeMs = dueMs;
    }
    if (wake) {
        const uint64_t one = 1;
        ssize_t w = write(server->wakeFd.Get(), &one, sizeof(one));
        (void)w;
    }
    return true;
}

// Carries out what the receive callback returned. True when the lane or the
// park took the connection; false when it is the caller's to close.
bool Continue(UdsServer *server, int conn, bool onWorker, const UdsNext &next) {
    if (next.kind == UDS_DONE || next.run == nullptr) return false;
    UdsRefusal why = UDS_LANE_FULL;
    if (next.kind == UDS_WAIT) {
        // In place on at most kInPlaceMax receive workers; a lane thread (a
        // connection that spoke late) always.
        const bool share = onWorker && server->inPlace.fetch_add(1) < kInPlaceMax;
        if (onWorker && !share) server->inPlace.fetch_sub(1);
        if (share || !onWorker) {
            next.run(server, conn, next.arg);
            if (share) server->inPlace.fetch_sub(1);
            return false;
        }
        if (Defer(server, conn, next.run, next.arg)) return true;
    } else {
        if (Park(server, conn, next.delayMs, next.run, next.drop, next.arg)) return true;
        why = UDS_PARK_FULL;
    }
    if (server->running.load() != 1) why = UDS_STOPPING;
    if (next.refuse != nullptr) next.refuse(server, conn, next.arg, why);
    if (next.drop != nullptr) next.drop(next.arg);
    return false;
}

// One request on a connection: one receive, the callback, close (unless the
// callback handed the connection to the wait lane). The receive does not
// block: a connection with nothing to read yet goes to the idle set, after
// `firstBytesMs` of waiting for its request.
void UdsRecvData(UdsServer *server, UniqueFd conn, bool onWorker, int firstBytesMs = 0) {
    // One byte more than a receive can fill, so the callback always sees a
    // terminated text even when the request filled the buffer.
    const size_t size = static_cast<size_t>(server->bufSize);
    char *buf = static_cast<char *>(COMMON_MALLOC(size + 1));
    if (!buf) {
        LOG_ERR("no memory for a %zu-byte receive buffer\n", size);
        return;
    }
    ssize_t n;
    for (;;) {
        n = recv(conn.Get(), buf, size, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && firstBytesMs > 0) {
            struct pollfd p = {conn.Get(), POLLIN, 0};
            const int waited = poll(&p, 1, firstBytesMs);
            firstBytesMs = 0;
            if (waited > 0) continue;
            errno = EAGAIN;
        }
        break;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            AddIdle(server, conn.Release());
        else
            LOG_ERR("recv faled %s\n", strerror(errno));
    } else if (n > 0) {
        // Only the received bytes are read: terminating them is all the
        // clearing the buffer needs.
        buf[n] = '\0';
        // The request's log lines in one write, wherever it runs on from here.
        CommonLogBatch lines;
        const UdsNext next =
            server->cb(server, conn.Get(), buf, static_cast<int>(n), server->userData);
        if (Continue(server, conn.Get(), onWorker, next))
            conn.Release();  // the lane's or the park's
    }
    COMMON_FREE(buf);
    // conn is closed here unless the lane or the park took it.
}

// A failed accept, with the lock held: sheds the oldest idle connection to
// make room when descriptors ran out. True when accepting may be tried
// again at once; false when the worker should rest first.
bool AcceptFailed(UdsServer *server, int err, uint64_t nowMs) {
    if (err == ECONNABORTED) return true;  // that peer left; the next may be pending
    AcceptEpisode &ep = server->episode;
    ++ep.failures;
    ep.lastFailureMs = nowMs;
    if (!ep.failing) {
        ep.failing = true;
        LOG_AS(COMMON_LOG_ERROR, "[ERROR]", "UdsAcceptConn", "bad accept %s\n", strerror(err));
    }
    const bool outOfDescriptors = err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
    if (outOfDescriptors && server->idle.ShedOldest(server->epollFd.Get())) {
        ++ep.shed;
        return true;
    }
    return false;  // nothing to make room with, or an error that would recur at once
}

// The server thread's housekeeping, with the lock held: idle connections
// past their time, parked ones whose pause has passed (into `due`, for the
// lane) and the end of a quiet episode. Returns how long the thread may
// wait for events.
int Housekeep(UdsServer *server, uint64_t nowMs, std::vector<ParkedConns::Entry> *due) {
    const uint64_t timeout = static_cast<uint64_t>(server->idleTimeoutMs);
    server->idle.Expire(server->epollFd.Get(), nowMs, timeout);
    server->parked.TakeDue(server->epollFd.Get(), nowMs, false, due);
    AcceptEpisode &ep = server->episode;
    if (ep.failing && nowMs - ep.lastFailureMs >= kEpisodeQuietMs) {
        LOG_AS(COMMON_LOG_WARN, "[WARN ]", "UdsAcceptConn",
               "accept works again after %ld failed attempts; %ld idle connections closed\n",
               ep.failures, ep.shed);
        ep = AcceptEpisode();
    }
    int64_t wait = server->pollMs;
    const int64_t toExpiry = server->idle.MsToNextExpiry(nowMs, timeout);
    if (toExpiry >= 0 && toExpiry < wait) wait = toExpiry;
    const int64_t toDue = server->parked.MsToNextDue(nowMs);
    if (toDue >= 0 && toDue < wait) wait = toDue;
    server->nextWakeMs = nowMs + static_cast<uint64_t>(wait);
    return static_cast<int>(wait);
}

// A receive worker: waits in accept (blocking: the kernel hands each
// connection to one waiting worker) and serves what it accepted.
void *UdsRecvWorker(void *arg) {
    UdsServer *server = static_cast<UdsServer *>(arg);
    prctl(PR_SET_NAME, "UdsRecvData", 0, 0, 0);
    while (server->running.load() == 1) {
        struct sockaddr_un peer;
        socklen_t peerLen = sizeof(peer);
        int fd = accept4(server->listenFd.Get(), reinterpret_cast<struct sockaddr *>(&peer),
                         &peerLen, SOCK_CLOEXEC);
        if (fd >= 0) {
            UdsRecvData(server, UniqueFd(fd), true, kFirstBytesWaitMs);
            continue;
        }
        const int err = errno;
        if (err == EINTR || server->running.load() != 1) continue;
        bool again;
        {
            std::lock_guard<std::mutex> guard(server->lock);
            again = AcceptFailed(server, err, Common_GetSystemCount64());
        }
        if (!again) {
            struct pollfd p = {server->stopFd.Get(), POLLIN, 0};
            poll(&p, 1, kAcceptBackoffMs);  // rests, or ends at once on stop
        }
    }
    return nullptr;
}

// A connection that was idle has become readable: it is served on the
// wait lane (the receive workers wait in accept, and the server thread must
// stay free to watch the others). A client that spoke late is no ordinary
// request anyway.
struct LateJob {
    UdsServer *server;
    int fd;
};

void UdsLateRun(void *arg) {
    std::unique_ptr<LateJob> job(static_cast<LateJob *>(arg));
    NameLaneThread();
    UdsRecvData(job->server, UniqueFd(job->fd), false);
    job->server->laneJobs.fetch_sub(1);
}

void UdsQueueLate(UdsServer *server, int fd) {
    server->laneJobs.fetch_add(1);
    LateJob *job = new LateJob{server, fd};
    if (pthread_pool_add_one(server->lane, UdsLateRun, job) != 0) {
        server->laneJobs.fetch_sub(1);
        close(fd);
        delete job;
    }
}

// A parked connection whose peer left, or that the stop releases: closed
// unanswered, and its continuation's argument released.
void ReleaseParked(const ParkedConns::Entry &e) {
    close(e.fd);
    if (e.drop) e.drop(e.arg);
}

// A parked request whose pause has passed joins the wait lane. It was
// admitted when it parked, so the lane's bound does not refuse it (it
// counts against that bound from now on, which holds new lane requests
// back while a wave of pauses ends).
void UdsQueueParked(UdsServer *server, const ParkedConns::Entry &e) {
    server->laneJobs.fetch_add(1);
    LaneJob *job = new LaneJob{server, UniqueFd(e.fd), e.fn, e.arg};
    if (pthread_pool_add_one(server->lane, UdsLaneRun, job) != 0) {
        server->laneJobs.fetch_sub(1);
        delete job;  // closes the connection
        if (e.drop) e.drop(e.arg);
    }
}

// The server thread: watches the idle connections, closes them after their
// time, and hands each that becomes readable to the wait lane; watches the
// parked ones, releases those whose peer left and hands each whose pause
// has passed to the wait lane.
void *UdsServerThread(void *arg) {
    UdsServer *server = static_cast<UdsServer *>(arg);
    prctl(PR_SET_NAME, "UdsServerThread", 0, 0, 0);
    const int epollFd = server->epollFd.Get();
    bool failed = false;
    std::vector<ParkedConns::Entry> due;
    while (server->running.load() == 1) {
        int waitMs;
        {
            std::lock_guard<std::mutex> guard(server->lock);
            waitMs = Housekeep(server, Common_GetSystemCount64(), &due);
        }
        for (const ParkedConns::Entry &e : due) UdsQueueParked(server, e);
        due.clear();
        struct epoll_event events[16];
        int n = epoll_wait(epollFd, events, 16, waitMs);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            LOG_ERR("epoll error %s\n", strerror(errno));
            failed = true;
            break;
        }
        for (int i = 0; i < n; ++i) {
            const uint64_t key = events[i].data.u64;
            if (key == kStopKey) continue;
            if (key == kWakeKey) {
                uint64_t count;
                ssize_t r = read(server->wakeFd.Get(), &count, sizeof(count));
                (void)r;
                continue;
            }
            if (key & kParkedKeyBit) {
                ParkedConns::Entry e;
                bool left;
                {
                    std::lock_guard<std::mutex> guard(server->lock);
                    left = server->parked.Take(epollFd, key, &e);  // false: came due meanwhile
                }
                if (left) ReleaseParked(e);
                continue;
            }
            int fd;
            {
                std::lock_guard<std::mutex> guard(server->lock);
                fd = server->idle.Remove(epollFd, key);  // -1: shed meanwhile
            }
            if (fd < 0) continue;
            if ((events[i].events & (EPOLLERR | EPOLLHUP)) && !(events[i].events & EPOLLIN)) {
                close(fd);  // a peer that already left is closed without reading
                continue;
            }
            UdsQueueLate(server, fd);
        }
    }
    if (!failed) LOG_DBG("quit thread state %d\n", static_cast<int>(server->running.load()));
    return nullptr;
}

// For a non-blocking descriptor that would block: true once it is writable
// again within `timeoutMs`.
bool WaitWritable(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLOUT, 0};
    int rc;
    do {
        rc = poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & POLLOUT);
}

// A quarter of the descriptors the process may open, within the bounds of
// the lane's queue and of the parked requests.
int DescriptorShare() {
    struct rlimit nofile;
    if (getrlimit(RLIMIT_NOFILE, &nofile) != 0 || nofile.rlim_cur == RLIM_INFINITY)
        return kShareMax;
    const rlim_t quarter = nofile.rlim_cur / 4;
    return quarter < kShareMin   ? kShareMin
           : quarter > kShareMax ? kShareMax
                                 : static_cast<int>(quarter);
}

// Stops the threads that were started and releases what Start made.
void StopWorkers(UdsServer *server) {
    server->running.store(0);
    uint64_t one = 1;
    if (server->stopFd.Valid()) {
        ssize_t w = write(server->stopFd.Get(), &one, sizeof(one));
        (void)w;
    }
    // Ends every accept that is waiting: it returns at once from now on.
    shutdown(server->listenFd.Get(), SHUT_RDWR);
    for (int i = 0; i < server->workerCount; ++i) pthread_join(server->workers[i], nullptr);
    server->workerCount = 0;
    if (server->threadStarted) pthread_join(server->thread, nullptr);
    server->threadStarted = false;
    server->idle.CloseAll();
    // Parked requests are closed unanswered, as if their peers had left. A
    // lane job may still try to park one: under the lock it sees the stop.
    std::vector<ParkedConns::Entry> parked;
    {
        std::lock_guard<std::mutex> guard(server->lock);
        server->parked.TakeDue(server->epollFd.Get(), 0, true, &parked);
    }
    for (const ParkedConns::Entry &e : parked) ReleaseParked(e);
    // Waits for the lane's requests, queued ones included (their replies are
    // refused now, and each one's connection closes with it).
    if (server->lane) pthread_pool_destroy(server->lane);
    server->lane = nullptr;
}

}  // namespace

int Utils_UdsServerStart(const char *path, int pollMs, int bufSize, UdsRecvCallback cb,
                         void *userData, UdsServer **handle) {
    if (!path || pollMs < 1 || !handle || !cb || bufSize < 1) {
        LOG_ERR("parameters error\n");
        return -1;
    }
    *handle = nullptr;
    // A longer path would be cut and the socket bound somewhere else.
    if (strlen(path) > kMaxPathLen) {
        LOG_ERR("bind error %s\n", strerror(ENAMETOOLONG));
        return -1;
    }
    std::unique_ptr<UdsServer> server(new UdsServer);

    server->listenFd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!server->listenFd.Valid()) {
        LOG_ERR("socket error %s\n", strerror(errno));
        return -1;
    }
    // The listening socket blocks: receive workers wait in accept.
    // Accepted connections are blocking too, and every receive and send on
    // them says MSG_DONTWAIT itself.
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path, strlen(path) + 1);
    if (bind(server->listenFd.Get(), reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) !=
        0) {
        LOG_ERR("bind error %s\n", strerror(errno));
        return -1;
    }
    if (listen(server->listenFd.Get(), kListenBacklog) != 0) {
        LOG_ERR("listen error %s\n", strerror(errno));
        return -1;
    }

    server->pollMs = pollMs;
    server->bufSize = bufSize;
    server->idleTimeoutMs = Settings_Get().udsIdleTimeoutMs;
    server->cb = cb;
    server->userData = userData;

    server->epollFd.Reset(epoll_create1(EPOLL_CLOEXEC));
    server->stopFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    server->wakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!server->epollFd.Valid() || !server->stopFd.Valid() || !server->wakeFd.Valid()) {
        LOG_ERR("epoll error %s\n", strerror(errno));
        return -1;
    }
    const struct {
        const UniqueFd &fd;
        uint64_t key;
    } signals[] = {{server->stopFd, kStopKey}, {server->wakeFd, kWakeKey}};
    for (const auto &sig : signals) {
        struct epoll_event ev;
        memset(&ev, 0, sizeof(ev));
        ev.events = EPOLLIN;
        ev.data.u64 = sig.key;
        if (epoll_ctl(server->epollFd.Get(), EPOLL_CTL_ADD, sig.fd.Get(), &ev) != 0) {
            LOG_ERR("epoll add fail : fd = %d\n", sig.fd.Get());
            return -1;
        }
    }

    const int share = DescriptorShare();
    server->laneQueue = share;
    server->parkedMax = static_cast<size_t>(share);
    server->lane = pthread_pool_new(kLaneThreads, kLaneIdleSeconds, kRecvStackSize);
    if (!server->lane) {
        LOG_ERR("wait lane could not be created\n");
        return -1;
    }
    server->running.store(1);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kRecvStackSize);
    for (int i = 0; i < kRecvThreads; ++i) {
        int rc = pthread_create(&server->workers[i], &attr, UdsRecvWorker, server.get());
        if (rc != 0) {
            LOG_ERR("receive worker could not be created: %s\n", strerror(rc));
            pthread_attr_destroy(&attr);
            StopWorkers(server.get());
            return -1;
        }
        server->workerCount++;
    }
    pthread_attr_setstacksize(&attr, kServerStackSize);
    int rc = pthread_create(&server->thread, &attr, UdsServerThread, server.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        LOG_ERR("server thread could not be created: %s\n", strerror(rc));
        StopWorkers(server.get());
        return -1;
    }
    server->threadStarted = true;
    *handle = server.release();
    return 0;
}

int Utils_UdsServerStop(UdsServer **handle) {
    if (!handle || !*handle) return -1;
    UdsServer *server = *handle;
    int32_t expected = 1;
    if (!server->running.compare_exchange_strong(expected, 0)) return -1;
    // Requests in progress finish (their replies are refused from now on);
    // connections not yet read are closed unanswered.
    StopWorkers(server);
    LOG_WARN("Uds server thread exit\n");
    delete server;
    *handle = nullptr;
    return 0;
}

int Utils_UdsServerIsRunning(const UdsServer *server) {
    return server && server->running.load() == 1 ? 1 : 0;
}

int Utils_UdsSendData(UdsServer *server, int conn, const char *data, size_t len) {
    if (!server || server->running.load() != 1) return -1;
    size_t sent = 0;
    while (sent < len) {
        ssize_t n = send(conn, data + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full socket: wait for the peer to read, within the idle time.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                WaitWritable(conn, server->idleTimeoutMs))
                continue;
            return -1;
        }
        sent += static_cast<size_t>(n);
    }
    return 0;
}
