// Main message queue and loop: timer expiries and messages posted by any
// thread, handled in order on the loop thread under the dispatch lock.
#include "runtime/mq.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "platform/common_log.h"
#include "platform/common_mem.h"

namespace {

constexpr int32_t MQ_LIST_MAX = 100;

// One heap block per queued message: this header, then `len` payload bytes.
// The header is aligned so that the payload behind it suits any scalar the
// poster copied in.
struct alignas(max_align_t) MqMsg {
    MqMsg *next;
    uint32_t type;
    uint32_t id;
    uint32_t len;
};

unsigned char *MsgPayload(MqMsg *msg) { return reinterpret_cast<unsigned char *>(msg + 1); }

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

}  // namespace

// Wake-up: the loop sleeps in poll() on `wakeFd`, an eventfd. Posters append
// under `queueMutex` and then write the eventfd; the loop looks at the list
// under `queueMutex` and only then sleeps, and the eventfd counter keeps any
// write made in between, so no wake-up is lost. Mq_QuitLoop runs in the SIGINT
// handler: it does an atomic store and one write(2), both async-signal-safe,
// and never takes a lock the interrupted thread may hold.
static_assert(std::atomic<int32_t>::is_always_lock_free,
              "Mq_QuitLoop stores `running` from a signal handler");

struct MqHandle {
    std::atomic<int32_t> running;
    // The list, oldest first. The message in the loop's hands stays linked
    // (it still counts towards `listMax`) until it has been handled.
    MqMsg *head;
    MqMsg *tail;
    int32_t count;
    int32_t listMax;
    // Guards head, tail, count and inHand; posters and the loop thread.
    pthread_mutex_t queueMutex;
    // Held while one message or one request is handled.
    pthread_mutex_t dispatchMutex;
    int wakeFd;
    uint32_t waitMs;
    // Written by the loop thread, read by requesting threads.
    std::atomic<pid_t> loopTid;
    std::atomic<MqReqHandler> reqHandler;
    // The message being dispatched; Mq_DelTimer leaves it alone (the loop
    // still refers to it and unlinks it itself).
    MqMsg *inHand;
};

static void DlistNodeFreeFun(void *msg) {
    if (!msg) {
        LOG_WARN("try to free NULL addr\n");
        return;
    }
    COMMON_FREE(msg);
}

// Unlinks `msg` (found by identity); returns whether it was in the list.
// Called with queueMutex held.
static bool MqUnlink(MqHandle *h, MqMsg *msg) {
    MqMsg *prev = nullptr;
    for (MqMsg *m = h->head; m; prev = m, m = m->next) {
        if (m != msg) continue;
        if (prev)
            prev->next = m->next;
        else
            h->head = m->next;
        if (h->tail == m) h->tail = prev;
        m->next = nullptr;
        h->count--;
        return true;
    }
    return false;
}

static void MqWake(MqHandle *h) {
    uint64_t one = 1;
    // A full counter (never reached in practice) still leaves the loop awake.
    ssize_t n = write(h->wakeFd, &one, sizeof(one));
    (void)n;
}

static int MqSend(MqHandle *h, MqMsg *msg) {
    if (!h || !msg) {
        LOG_ERR("%s\n", strerror(EINVAL));
        if (msg) DlistNodeFreeFun(msg);
        return -22;
    }
    if (!h->running.load()) {
        LOG_ERR("message queue is not init \n");
        DlistNodeFreeFun(msg);
        return -1;
    }
    msg->next = nullptr;
    pthread_mutex_lock(&h->queueMutex);
    bool full = h->count >= h->listMax;
    if (h->tail)
        h->tail->next = msg;
    else
        h->head = msg;
    h->tail = msg;
    h->count++;
    pthread_mutex_unlock(&h->queueMutex);
    // Expiries and messages are never dropped; from listMax on every post is
    // reported so that a stalled loop shows in the log.
    if (full) LOG_WARN("message queue is full, but still insert data \n");
    MqWake(h);
    return 0;
}

static MqMsg *MqMsgAlloc(uint32_t type, uint32_t id, const void *data, uint32_t len) {
    uint32_t copyLen = (data && len) ? len : 0;
    MqMsg *msg = static_cast<MqMsg *>(COMMON_MALLOC(sizeof(MqMsg) + copyLen));
    if (!msg) return nullptr;
    msg->next = nullptr;
    msg->type = type;
    msg->id = id;
    msg->len = copyLen;
    if (copyLen) memcpy(MsgPayload(msg), data, copyLen);
    return msg;
}

int Mq_Init(MqHandle **handle, uint32_t waitMs) {
    if (!handle) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    void *mem = COMMON_MALLOC(sizeof(MqHandle));
    if (!mem) {
        int err = errno ? errno : ENOMEM;
        LOG_ERR("calloc failed %d %s\n", err, strerror(err));
        return -err;
    }
    MqHandle *h = new (mem) MqHandle();  // zeroed: empty list, no handler
    h->running.store(1);
    h->listMax = MQ_LIST_MAX;
    h->waitMs = waitMs;
    h->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (h->wakeFd < 0) {
        int err = errno;
        LOG_ERR("eventfd failed %d %s\n", err, strerror(err));
        COMMON_FREE(h);
        return -err;
    }
    pthread_mutex_init(&h->queueMutex, nullptr);
    pthread_mutex_init(&h->dispatchMutex, nullptr);
    *handle = h;
    return 0;
}

void Mq_Uninit(MqHandle **handle) {
    if (!handle || !*handle) {
        LOG_ERR("mqHandle is NULL\n");
        return;
    }
    MqHandle *h = *handle;
    // Whatever is still queued is freed unhandled.
    pthread_mutex_lock(&h->queueMutex);
    MqMsg *m = h->head;
    h->head = h->tail = nullptr;
    h->count = 0;
    pthread_mutex_unlock(&h->queueMutex);
    while (m) {
        MqMsg *next = m->next;
        DlistNodeFreeFun(m);
        m = next;
    }
    close(h->wakeFd);
    pthread_mutex_destroy(&h->queueMutex);
    pthread_mutex_destroy(&h->dispatchMutex);
    h->~MqHandle();
    COMMON_FREE(h);
    *handle = nullptr;
}

int Mq_PostTimer(MqHandle *handle, uint32_t timerId) {
    if (!handle) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    MqMsg *msg = MqMsgAlloc(MQ_TYPE_TIMER, timerId, nullptr, 0);
    if (!msg) {
        LOG_ERR("malloc failed\n");
        return -12;
    }
    return MqSend(handle, msg);
}

int Mq_PostMsg(MqHandle *handle, uint32_t msgId, const void *data, uint32_t len) {
    if (!handle) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    MqMsg *msg = MqMsgAlloc(MQ_TYPE_MSG, msgId, data, len);
    if (!msg) {
        LOG_ERR("malloc failed\n");
        return -12;
    }
    return MqSend(handle, msg);
}

void Mq_DelTimer(MqHandle *handle, uint32_t timerId) {
    if (!handle) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return;
    }
    MqMsg *victim = nullptr;
    pthread_mutex_lock(&handle->queueMutex);
    for (MqMsg *m = handle->head; m; m = m->next) {
        if (m != handle->inHand && m->type == MQ_TYPE_TIMER && m->id == timerId) {
            victim = m;
            break;
        }
    }
    if (victim) MqUnlink(handle, victim);
    pthread_mutex_unlock(&handle->queueMutex);
    if (victim) DlistNodeFreeFun(victim);
}

int Mq_Request(MqHandle *handle, int kind, void *req, int reqLen, int32_t *result, void *out,
               int outLen) {
    MqReqHandler fn = handle ? handle->reqHandler.load() : nullptr;
    if (!fn) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    // The loop thread may be inside a handler holding dispatchMutex, which is
    // not re-entrant.
    if (CurrentTid() == handle->loopTid.load()) {
        LOG_ERR("please do not doing request in main loop thread\n");
        return -1;
    }
    pthread_mutex_lock(&handle->dispatchMutex);
    fn(kind, req, reqLen, result, out, outLen);
    pthread_mutex_unlock(&handle->dispatchMutex);
    return 0;
}

void Mq_QuitLoop(MqHandle *handle) {
    if (!handle) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return;
    }
    handle->running.store(0);
    MqWake(handle);
}

// Sleeps until a post or a quit wrote the eventfd (or the idle period ends).
static void MqWait(MqHandle *h) {
    struct pollfd pfd;
    pfd.fd = h->wakeFd;
    pfd.events = POLLIN;
    pfd.revents = 0;
    int timeout = -1;
    if (h->waitMs)
        timeout =
            h->waitMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(h->waitMs);
    int rc = poll(&pfd, 1, timeout);
    if (rc > 0) {
        uint64_t value;
        ssize_t n = read(h->wakeFd, &value, sizeof(value));
        (void)n;
    }
}

void Mq_MsgLoop(MqHandle *handle, MqTimerHandler onTimer, MqMsgHandler onMsg, MqReqHandler onReq) {
    if (!handle) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return;
    }
    handle->loopTid.store(CurrentTid());
    handle->reqHandler.store(onReq);

    while (handle->running.load()) {
        pthread_mutex_lock(&handle->queueMutex);
        MqMsg *msg = handle->head;
        handle->inHand = msg;
        pthread_mutex_unlock(&handle->queueMutex);
        if (!msg) {
            // Looked under queueMutex first; the eventfd keeps posts made since.
            MqWait(handle);
            continue;
        }

        pthread_mutex_lock(&handle->dispatchMutex);
        if (msg->type == MQ_TYPE_TIMER && onTimer) {
            onTimer(msg->id);
        } else if (msg->type == MQ_TYPE_MSG && onMsg) {
            onMsg(msg->id, msg->len ? MsgPayload(msg) : nullptr, msg->len);
        } else {
            LOG_ERR("unknow mq type %d or callback function is null\n",
                    static_cast<int>(msg->type));
        }
        pthread_mutex_unlock(&handle->dispatchMutex);

        pthread_mutex_lock(&handle->queueMutex);
        bool linked = MqUnlink(handle, msg);
        handle->inHand = nullptr;
        pthread_mutex_unlock(&handle->queueMutex);
        if (linked) {
            DlistNodeFreeFun(msg);
        } else {
            LOG_ERR("ct or ct list is null\n");
            return;
        }
    }
}
