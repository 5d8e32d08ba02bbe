// Worker pool: detached threads created on demand, jobs handed straight to the
// most recently idle worker or queued oldest first; overload only logged.
#include "runtime/thread_pool.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <new>

#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "platform/common_sys.h"

namespace {

constexpr uint32_t THR_POOL_TAG = 0x7468706cu;
constexpr int THR_POOL_DEFAULT_THREADS = 100;
constexpr int THR_POOL_QUEUE_FACTOR = 10;
constexpr int64_t THR_POOL_SCHED_WARN_MS = 100;
constexpr int64_t THR_POOL_IDLE_SLICE_MS = 1000;

// Sanitizer builds need several times the stack of a plain build; the camera's
// pools use tight stacks (64 and 128 KiB).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t THR_STACK_FACTOR = 4;
#else
constexpr size_t THR_STACK_FACTOR = 1;
#endif

struct ThrJob {
    ThrJob *next;
    ThrJobFn fn;
    void *arg;
    uint64_t enqueuedMs;  // 0: not stamped
};

struct ThrCond {
    ThrCond *next;  // freeConds link
    pthread_cond_t cond;
};

struct ThrWorker {
    ThrWorker *next;
    ThrWorker *prev;
    bool idleLinked;  // on idleWorkers
    pthread_t id;
    int exited;
    int idleSeconds;
    time_t sliceSec;
    long sliceNsec;
    int64_t maxIdleSlices;
    // Jobs handed directly to this worker.
    ThrJob *slotHead;
    ThrJob *slotTail;
    int pending;
    ThrCond *cond;
    ThrPool *pool;
};

}  // namespace

struct ThrPool {
    // Guards every field below and every worker and job record.
    pthread_mutex_t worker_mutex;
    pthread_cond_t cond;  // a worker ended while the pool is being destroyed
    pthread_attr_t attr;
    ThrJob *jobsHead;
    ThrJob *jobsTail;
    int qlen;
    ThrWorker *idleWorkers;  // most recently idle first
    int idle;
    ThrCond *freeConds;
    int exiting;
    int max_thread;
    int maxQueue;
    int count;
    int idleSeconds;
    int64_t schedWarnMs;
    int64_t idleSliceMs;
    time_t lastOverload;
    // Read without the lock by add_one and destroy.
    std::atomic<uint32_t> tag;
};

// Logs a failed pthread call with its expected result and goes on.
#define POOL_CHECK(call) PoolCheck((call), #call " == 0", __func__, __LINE__)

static int PoolCheck(int rc, const char *text, const char *func, int line) {
    if (rc != 0) {
        errno = rc;  // pthread calls return their error instead of setting errno
        Common_Log_Out(Common_Log_GetDefaultHandle(), COMMON_LOG_ERROR, line, func, "[ERROR]",
                       "ASSERT %s FAILED in %s line %d errno %d error info %s\n", text, func, line,
                       rc, strerror(rc));
    }
    return rc;
}

static ThrCond *thread_cond_create(void) {
    ThrCond *cond = static_cast<ThrCond *>(COMMON_MALLOC(sizeof(ThrCond)));
    if (!cond) {
        LOG_ERR("alloc mem failed\n");
        return nullptr;
    }
    cond->next = nullptr;
    pthread_condattr_t cattr;
    pthread_condattr_init(&cattr);
    pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
    if (POOL_CHECK(pthread_cond_init(&cond->cond, &cattr)) != 0) {
        pthread_condattr_destroy(&cattr);
        COMMON_FREE(cond);
        return nullptr;
    }
    pthread_condattr_destroy(&cattr);
    return cond;
}

static void thread_cond_free(ThrCond *cond) {
    pthread_cond_destroy(&cond->cond);
    COMMON_FREE(cond);
}

// Called with worker_mutex held.
static ThrWorker *worker_create(ThrPool *thr_pool) {
    ThrWorker *w = static_cast<ThrWorker *>(COMMON_MALLOC(sizeof(ThrWorker)));
    if (!w) {
        LOG_ERR("alloc mem failed\n");
        return nullptr;
    }
    memset(static_cast<void *>(w), 0, sizeof(*w));
    w->id = pthread_self();
    w->pool = thr_pool;
    w->idleSeconds = thr_pool->idleSeconds;
    int64_t slice = thr_pool->idleSliceMs;
    w->sliceSec = static_cast<time_t>(slice / 1000);
    w->sliceNsec = static_cast<long>((slice * 1000000) % 1000000000);
    w->maxIdleSlices = slice > 0 ? static_cast<int64_t>(w->idleSeconds) * 1000 / slice : 0;
    if (w->idleSeconds < 1 || slice <= 0 || w->maxIdleSlices == 0) w->idleSeconds = 0;

    if (thr_pool->freeConds) {
        w->cond = thr_pool->freeConds;
        thr_pool->freeConds = w->cond->next;
        w->cond->next = nullptr;
    } else {
        w->cond = thread_cond_create();
    }
    if (!w->cond) {
        COMMON_FREE(w);
        return nullptr;
    }
    return w;
}

static void worker_free(ThrWorker *w) { COMMON_FREE(w); }

static void IdleLink(ThrPool *thr_pool, ThrWorker *w) {
    w->prev = nullptr;
    w->next = thr_pool->idleWorkers;
    if (w->next) w->next->prev = w;
    thr_pool->idleWorkers = w;
    w->idleLinked = true;
    thr_pool->idle++;
}

static void IdleUnlink(ThrPool *thr_pool, ThrWorker *w) {
    if (!w->idleLinked) return;
    if (w->prev)
        w->prev->next = w->next;
    else
        thr_pool->idleWorkers = w->next;
    if (w->next) w->next->prev = w->prev;
    w->next = w->prev = nullptr;
    w->idleLinked = false;
    thr_pool->idle--;
}

// Runs one job with worker_mutex released; called and returns with it held.
static void worker_run(ThrPool *thr_pool, ThrJob *job) {
    ThrJobFn fn = job->fn;
    void *arg = job->arg;
    uint64_t enqueued = job->enqueuedMs;
    uint64_t warnMs = static_cast<uint64_t>(thr_pool->schedWarnMs);
    POOL_CHECK(pthread_mutex_unlock(&thr_pool->worker_mutex));
    if (enqueued) {
        uint64_t now = Common_GetSystemCount64();
        uint64_t waited = now > enqueued ? now - enqueued : 0;
        if (waited >= warnMs)
            LOG_WARN("%s schedule %llu >= %llu\n", "worker_run",
                     static_cast<unsigned long long>(waited),
                     static_cast<unsigned long long>(warnMs));
    }
    COMMON_FREE(job);
    fn(arg);
    POOL_CHECK(pthread_mutex_lock(&thr_pool->worker_mutex));
}

// Takes the next job for `w`: its own slot first, then the shared queue.
static ThrJob *WorkerNextJob(ThrPool *thr_pool, ThrWorker *w) {
    ThrJob *job = w->slotHead;
    if (job) {
        w->slotHead = job->next;
        if (!w->slotHead) w->slotTail = nullptr;
        w->pending--;
        return job;
    }
    job = thr_pool->jobsHead;
    if (job) {
        thr_pool->jobsHead = job->next;
        if (!thr_pool->jobsHead) thr_pool->jobsTail = nullptr;
        thr_pool->qlen--;
    }
    return job;
}

// Waits idle until there is work (true) or the worker is to end (false).
// Called with worker_mutex held and the worker not on idleWorkers.
static bool worker_wait(ThrPool *thr_pool, ThrWorker *w) {
    IdleLink(thr_pool, w);
    int64_t timeouts = 0;
    for (;;) {
        int rc;
        if (w->idleSeconds == 0) {
            rc = pthread_cond_wait(&w->cond->cond, &thr_pool->worker_mutex);
        } else {
            struct timespec deadline;
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_sec += w->sliceSec;
            deadline.tv_nsec += w->sliceNsec;
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1000000000L;
            }
            rc = pthread_cond_timedwait(&w->cond->cond, &thr_pool->worker_mutex, &deadline);
        }
        if (w->slotHead) return true;  // the hand-over already unlinked us
        if (thr_pool->jobsHead) {
            IdleUnlink(thr_pool, w);
            return true;
        }
        if (thr_pool->exiting) {
            IdleUnlink(thr_pool, w);
            return false;
        }
        if (rc == ETIMEDOUT) {
            if (++timeouts < w->maxIdleSlices) continue;
            IdleUnlink(thr_pool, w);
            return false;
        }
        if (rc == 0) {
            timeouts = 0;
            continue;
        }
        errno = rc;
        LOG_WARN("%s status %d cond timewait error %d %s\n", "worker_wait", rc, rc, strerror(rc));
        IdleUnlink(thr_pool, w);
        return false;
    }
}

static void *worker_thread(void *arg) {
    ThrPool *thr_pool = static_cast<ThrPool *>(arg);
    POOL_CHECK(pthread_mutex_lock(&thr_pool->worker_mutex));
    ThrWorker *w = worker_create(thr_pool);
    if (w) {
        for (;;) {
            while (ThrJob *job = WorkerNextJob(thr_pool, w)) worker_run(thr_pool, job);
            // Queued jobs are drained before `exiting` is looked at.
            if (thr_pool->exiting) break;
            if (!worker_wait(thr_pool, w)) break;
        }
        w->exited = 1;
        w->cond->next = thr_pool->freeConds;
        thr_pool->freeConds = w->cond;
        worker_free(w);
    }
    thr_pool->count--;
    // The destroyer can only go on (and free the pool) once we have released
    // the lock; after the unlock this thread no longer touches the pool.
    if (thr_pool->exiting) POOL_CHECK(pthread_cond_signal(&thr_pool->cond));
    POOL_CHECK(pthread_mutex_unlock(&thr_pool->worker_mutex));
    return nullptr;
}

static void job_add(ThrPool *thr_pool, ThrJob *job) {
    job->enqueuedMs = thr_pool->schedWarnMs >= 1 ? Common_GetSystemCount64() : 0;
    job->next = nullptr;
    POOL_CHECK(pthread_mutex_lock(&thr_pool->worker_mutex));

    ThrWorker *w = thr_pool->idleWorkers;
    if (w && w->pending == 0) {
        // job_deliver: straight into the most recently idle worker's hands.
        w->slotHead = w->slotTail = job;
        w->pending = 1;
        IdleUnlink(thr_pool, w);
        // Signalled after the unlock, so that the woken worker does not at
        // once block again on the lock still held here. Once the lock is
        // released the worker may run the job, go idle again and end, and
        // its record with it: keep only the condition, which outlives its
        // worker (freeConds) until the pool is destroyed. A late signal is
        // at worst a spurious wake-up, which worker_wait tolerates.
        ThrCond *cond = w->cond;
        POOL_CHECK(pthread_mutex_unlock(&thr_pool->worker_mutex));
        POOL_CHECK(pthread_cond_signal(&cond->cond));
        return;
    }

    if (thr_pool->jobsTail)
        thr_pool->jobsTail->next = job;
    else
        thr_pool->jobsHead = job;
    thr_pool->jobsTail = job;
    thr_pool->qlen++;

    if (thr_pool->count < thr_pool->max_thread) {
        pthread_t id;
        if (POOL_CHECK(pthread_create(&id, &thr_pool->attr, worker_thread, (void *)thr_pool)) == 0)
            thr_pool->count++;
    } else if (thr_pool->qlen > thr_pool->maxQueue) {
        time_t now = time(nullptr);
        if (now - thr_pool->lastOverload > 1) {
            thr_pool->lastOverload = now;
            LOG_WARN("%s overload , max_thread qlen %d idle %d\n", "job_add", thr_pool->qlen,
                     thr_pool->idle);
        }
    }
    POOL_CHECK(pthread_mutex_unlock(&thr_pool->worker_mutex));
}

static ThrJob *pthread_pool_alloc_job(ThrJobFn fn, void *arg) {
    ThrJob *job = static_cast<ThrJob *>(COMMON_MALLOC(sizeof(ThrJob)));
    if (!job) {
        LOG_ERR("alloc mem failed\n");
        return nullptr;
    }
    job->next = nullptr;
    job->fn = fn;
    job->arg = arg;
    job->enqueuedMs = 0;
    return job;
}

ThrPool *pthread_pool_create(const ThrPoolAttr *attr) {
    void *mem = COMMON_MALLOC(sizeof(ThrPool));
    if (!mem) {
        LOG_ERR("alloc mem failed\n");
        return nullptr;
    }
    ThrPool *thr_pool = new (mem) ThrPool();  // zeroed: no jobs, no workers
    int maxThreads = attr ? attr->maxThreads : 0;
    int idleSeconds = attr ? attr->idleSeconds : 0;
    size_t stackSize = attr ? attr->stackSize : 0;
    thr_pool->max_thread = maxThreads < 1 ? THR_POOL_DEFAULT_THREADS : maxThreads;
    thr_pool->maxQueue = THR_POOL_QUEUE_FACTOR * thr_pool->max_thread;
    thr_pool->idleSeconds = idleSeconds < 0 ? 0 : idleSeconds;
    thr_pool->schedWarnMs = THR_POOL_SCHED_WARN_MS;
    thr_pool->idleSliceMs = THR_POOL_IDLE_SLICE_MS;

    POOL_CHECK(pthread_mutex_init(&thr_pool->worker_mutex, nullptr));
    POOL_CHECK(pthread_cond_init(&thr_pool->cond, nullptr));
    POOL_CHECK(pthread_attr_init(&thr_pool->attr));
    POOL_CHECK(pthread_attr_setdetachstate(&thr_pool->attr, PTHREAD_CREATE_DETACHED));
    if (stackSize) {
        size_t size = stackSize * THR_STACK_FACTOR;
        POOL_CHECK(pthread_attr_setstacksize(&thr_pool->attr, size));
    }
    thr_pool->tag.store(THR_POOL_TAG);
    return thr_pool;
}

ThrPool *pthread_pool_new(int maxThreads, int idleSeconds, size_t stackSize) {
    ThrPoolAttr attr = {0, 0, 0};
    if (maxThreads > 0) attr.maxThreads = maxThreads;
    if (idleSeconds > 0) attr.idleSeconds = idleSeconds;
    if (stackSize != 0) attr.stackSize = stackSize;
    return pthread_pool_create(&attr);
}

int pthread_pool_add_one(ThrPool *pool, ThrJobFn fn, void *arg) {
    if (!pool || pool->tag.load() != THR_POOL_TAG || !fn) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    ThrJob *job = pthread_pool_alloc_job(fn, arg);
    if (!job) return -12;
    job_add(pool, job);
    return 0;
}

int pthread_pool_qlen(ThrPool *pool) {
    if (!pool) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    POOL_CHECK(pthread_mutex_lock(&pool->worker_mutex));
    int qlen = pool->qlen;
    POOL_CHECK(pthread_mutex_unlock(&pool->worker_mutex));
    if (qlen < 0) LOG_ERR("thread's qlen %d < 0\n", qlen);
    return qlen;
}

int pthread_pool_threads(ThrPool *pool, int *idle) {
    if (!pool) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    POOL_CHECK(pthread_mutex_lock(&pool->worker_mutex));
    int count = pool->count;
    if (idle) *idle = pool->idle;
    POOL_CHECK(pthread_mutex_unlock(&pool->worker_mutex));
    return count;
}

// Sets `exiting` and waits until every worker has ended; 0 or an error.
static int wait_worker_exit(ThrPool *thr_pool) {
    POOL_CHECK(pthread_mutex_lock(&thr_pool->worker_mutex));
    thr_pool->exiting = 1;
    if (thr_pool->count < 0) {
        LOG_WARN("%s , pool count < 0 %d\n", "wait_worker_exit", thr_pool->count);
        POOL_CHECK(pthread_mutex_unlock(&thr_pool->worker_mutex));
        return -1;
    }
    if (thr_pool->count == 0) {
        POOL_CHECK(pthread_mutex_unlock(&thr_pool->worker_mutex));
        return 0;
    }
    for (ThrWorker *w = thr_pool->idleWorkers; w; w = w->next) {
        ThrCond *cond = w->cond;
        POOL_CHECK(pthread_cond_signal(&cond->cond));
    }
    // Busy workers drain the queue first, then end.
    while (thr_pool->count > 0) {
        int rc = pthread_cond_wait(&thr_pool->cond, &thr_pool->worker_mutex);
        if (rc != 0) {
            errno = rc;
            LOG_WARN("wait  error %d %s\n", rc, strerror(rc));
            POOL_CHECK(pthread_mutex_unlock(&thr_pool->worker_mutex));
            return rc;
        }
    }
    POOL_CHECK(pthread_mutex_unlock(&thr_pool->worker_mutex));
    return 0;
}

int pthread_pool_destroy(ThrPool *pool) {
    if (!pool || pool->tag.load() != THR_POOL_TAG) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    pool->tag.store(0);
    int rc = wait_worker_exit(pool);
    if (rc != 0) return rc;

    // Jobs are left only when no worker thread could ever be created: they
    // cannot run, but their records are still released.
    for (ThrJob *job = pool->jobsHead; job;) {
        ThrJob *next = job->next;
        COMMON_FREE(job);
        job = next;
    }
    while (ThrCond *cond = pool->freeConds) {
        pool->freeConds = cond->next;
        thread_cond_free(cond);
    }
    int results[3] = {
        pthread_mutex_destroy(&pool->worker_mutex),
        pthread_cond_destroy(&pool->cond),
        pthread_attr_destroy(&pool->attr),
    };
    pool->~ThrPool();
    COMMON_FREE(pool);
    for (int r : results)
        if (r != 0) return r;
    return 0;
}
