// Unix-domain request server: accepts the web server's forwarded requests,
// hands each readable connection to a receive worker and writes replies.
// Started and stopped by the manager; the dispatcher writes through it.
#include "transport/uds_server.h"

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <utility>

#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "runtime/thread_pool.h"
#include "transport/unique_fd.h"

namespace {

constexpr int kListenBacklog = 8;
constexpr int kMaxEvents = 10;
// Connections taken per readable event on the listening socket, so that a
// burst does not starve the connections already in the poll set.
constexpr int kMaxAcceptBurst = 8;
constexpr int kRecvThreads = 4;
// Receive workers run the whole request path (parse, handler, reply); every
// buffer on it lives on the heap, so 64 KiB of stack is plenty.
constexpr size_t kRecvStackSize = 65536;
constexpr size_t kServerStackSize = 524288;
constexpr size_t kMaxPathLen = 106;

}  // namespace

struct UdsServer {
    std::atomic<int32_t> running{0};
    int pollMs = 0;
    int bufSize = 0;
    UniqueFd listenFd;
    UniqueFd epollFd;  // owned by the server thread while it runs
    pthread_t thread{};
    bool threadStarted = false;
    UdsRecvCallback cb = nullptr;
    void *userData = nullptr;
    ThrPool *recvPool = nullptr;
};

namespace {

// A receive job: owns its connection until the job closes it.
struct UdsRecvJob {
    UdsServer *server;
    UniqueFd conn;
};

void UdsRecvData(void *arg) {
    std::unique_ptr<UdsRecvJob> job(static_cast<UdsRecvJob *>(arg));
    // Pool threads only ever run receive jobs: name each one once, not per job.
    static thread_local bool named = false;
    if (!named) {
        prctl(PR_SET_NAME, "UdsRecvData", 0, 0, 0);
        named = true;
    }
    UdsServer *server = job->server;

    // One byte more than a receive can fill, so the callback always sees a
    // terminated text even when the request filled the buffer.
    const size_t size = static_cast<size_t>(server->bufSize);
    char *buf = static_cast<char *>(COMMON_MALLOC(size + 1));
    if (!buf) {
        LOG_ERR("no memory for a %zu-byte receive buffer\n", size);
        return;
    }

    ssize_t n;
    do {
        n = recv(job->conn.Get(), buf, size, 0);
    } while (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));

    if (n < 0) {
        LOG_ERR("recv faled %s\n", strerror(errno));
    } else if (n > 0) {
        // Only the received bytes are read: terminating them is all the
        // clearing the buffer needs.
        buf[n] = '\0';
        server->cb(server, job->conn.Get(), buf, static_cast<int>(n), server->userData);
    }
    COMMON_FREE(buf);
    // job (and with it the connection) is released here.
}

// Hands a readable connection to the receive pool; the job alone owns it.
void UdsQueueRecv(UdsServer *server, int fd) {
    UdsRecvJob *job = new UdsRecvJob{server, UniqueFd(fd)};
    if (pthread_pool_add_one(server->recvPool, UdsRecvData, job) != 0) {
        LOG_ERR("receive pool refused connection %d\n", fd);
        delete job;
    }
}

// True when the connection already holds bytes to read. The web server
// writes its request right after connecting, so this is the usual case.
bool UdsHasData(int fd) {
    char probe;
    ssize_t n;
    do {
        n = recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// Accepts what is pending on the listening socket (non-blocking, so the loop
// ends with EAGAIN). A connection that is readable already goes straight to
// the pool; any other waits in the poll set for its first readable event.
void UdsAcceptConn(UdsServer *server, std::set<int> *conns) {
    for (int i = 0; i < kMaxAcceptBurst; ++i) {
        struct sockaddr_un peer;
        socklen_t peerLen = sizeof(peer);
        int fd = accept4(server->listenFd.Get(), reinterpret_cast<struct sockaddr *>(&peer),
                         &peerLen, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // nothing (more) pending
            if (errno == EINTR) continue;
            LOG_AS(COMMON_LOG_ERROR, "[ERROR]", "UdsAcceptConn", "bad accept %s\n",
                   strerror(errno));
            return;
        }
        if (UdsHasData(fd)) {
            UdsQueueRecv(server, fd);
            continue;
        }
        struct epoll_event ev;
        memset(&ev, 0, sizeof(ev));
        ev.events = EPOLLIN | EPOLLET;
        ev.data.fd = fd;
        if (epoll_ctl(server->epollFd.Get(), EPOLL_CTL_ADD, fd, &ev) != 0) {
            LOG_ERR("epoll add fail : fd = %d\n", fd);
            close(fd);
            continue;
        }
        conns->insert(fd);
    }
}

void *UdsServerThread(void *arg) {
    UdsServer *server = static_cast<UdsServer *>(arg);
    prctl(PR_SET_NAME, "UdsServerThread", 0, 0, 0);

    server->epollFd.Reset(epoll_create(10));
    if (!server->epollFd.Valid()) {
        LOG_ERR("epoll error %s\n", strerror(errno));
        return nullptr;
    }
    const int listenFd = server->listenFd.Get();
    struct epoll_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.events = EPOLLIN;
    ev.data.fd = listenFd;
    if (epoll_ctl(server->epollFd.Get(), EPOLL_CTL_ADD, listenFd, &ev) != 0) {
        LOG_ERR("epoll add fail : fd = %d\n", listenFd);
        server->epollFd.Reset();
        return nullptr;
    }

    // Connections registered but not yet readable; only this thread touches
    // the set. Whatever is left when the server stops is closed here.
    std::set<int> conns;
    struct epoll_event events[kMaxEvents];
    bool failed = false;
    while (server->running.load() == 1) {
        int n = epoll_wait(server->epollFd.Get(), events, kMaxEvents, server->pollMs);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            LOG_ERR("epoll error %s\n", strerror(errno));
            failed = true;
            break;
        }
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            const uint32_t what = events[i].events;
            if ((what & (EPOLLERR | EPOLLHUP)) || !(what & EPOLLIN)) {
                if (fd == listenFd) continue;  // stays registered; nothing to close
                epoll_ctl(server->epollFd.Get(), EPOLL_CTL_DEL, fd, nullptr);
                conns.erase(fd);
                close(fd);
                continue;
            }
            if (fd == listenFd) {
                UdsAcceptConn(server, &conns);
                continue;
            }
            // Out of the poll set before the job exists: the job alone owns it.
            epoll_ctl(server->epollFd.Get(), EPOLL_CTL_DEL, fd, nullptr);
            conns.erase(fd);
            UdsQueueRecv(server, fd);
        }
    }
    if (!failed) LOG_DBG("quit thread state %d\n", static_cast<int>(server->running.load()));
    for (int fd : conns) close(fd);
    server->epollFd.Reset();
    LOG_WARN("Uds server thread exit\n");
    return nullptr;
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

    server->listenFd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!server->listenFd.Valid()) {
        LOG_ERR("socket error %s\n", strerror(errno));
        return -1;
    }
    // The listening socket never blocks the server thread; accepted
    // connections are blocking (accept4 does not pass O_NONBLOCK on).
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
    server->cb = cb;
    server->userData = userData;
    server->recvPool = pthread_pool_new(kRecvThreads, 0, kRecvStackSize);
    if (!server->recvPool) {
        LOG_ERR("receive pool could not be created\n");
        return -1;
    }
    server->running.store(1);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kServerStackSize);
    int rc = pthread_create(&server->thread, &attr, UdsServerThread, server.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        LOG_ERR("server thread could not be created: %s\n", strerror(rc));
        server->running.store(0);
        pthread_pool_destroy(server->recvPool);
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

    // The server thread goes first: once it has ended nothing adds jobs, and
    // the pool can then drain the queued ones safely.
    if (server->threadStarted) pthread_join(server->thread, nullptr);
    pthread_pool_destroy(server->recvPool);
    server->recvPool = nullptr;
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
        ssize_t n = send(conn, data + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return -1;
        }
        sent += static_cast<size_t>(n);
    }
    return 0;
}
