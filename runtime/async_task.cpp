// Asynchronous task runner: numbered tasks with a start delay and a private
// payload copy, run on an 8-thread worker pool for the start-up and events.
#include "runtime/async_task.h"

#include <string.h>

#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "platform/common_sys.h"
#include "runtime/thread_pool.h"

namespace {

// The start delay is slept out on a worker, so each waiting task holds one of these threads for
// its whole delay.
constexpr int ASYNC_TASK_THREADS = 8;
constexpr size_t ASYNC_TASK_STACK = 131072;
// More queued tasks than this means the pool is stuck; new tasks are refused.
constexpr int ASYNC_TASK_MAX_QUEUED = 32;

struct AsyncTask {
    uint32_t id;
    int32_t delayMs;
    void *payload;  // private copy, or null
    int len;
    AsyncTaskHandler handler;
};

// Runs one task on a pool thread and owns it from here: the record and its payload copy are freed
// once the handler returns, so a handler must not keep the payload pointer.
void AsyncTaskDoThread(void *arg) {
    AsyncTask *task = static_cast<AsyncTask *>(arg);
    if (task->delayMs > 0) {
        unsigned int ms = static_cast<unsigned int>(task->delayMs);
        // Split into whole seconds and the remaining microseconds: 1500 ms becomes (1, 500000).
        Common_Sleep(ms / 1000u, (ms % 1000u) * 1000u);
    }
    task->handler(task->id, task->payload, task->len);
    if (task->payload) COMMON_FREE(task->payload);
    COMMON_FREE(task);
}

}  // namespace

struct AsyncTaskRunner {
    ThrPoolAttr attr;
    ThrPool *pool;
    AsyncTaskHandler handler;
};

int Utils_AsyncTaskInit(AsyncTaskRunner **runner, AsyncTaskHandler handler) {
    // The caller's pointer must be null on entry and is set only on success, so a failed init
    // leaves it null and can be tried again.
    if (!runner || *runner || !handler) {
        LOG_ERR("param error\n");
        return -1;
    }
    AsyncTaskRunner *r = static_cast<AsyncTaskRunner *>(COMMON_MALLOC(sizeof(AsyncTaskRunner)));
    if (!r) {
        LOG_ERR("malloc failed\n");
        return -1;
    }
    r->attr.maxThreads = ASYNC_TASK_THREADS;
    r->attr.idleSeconds = 0;
    r->attr.stackSize = ASYNC_TASK_STACK;
    r->pool = pthread_pool_new(r->attr.maxThreads, r->attr.idleSeconds, r->attr.stackSize);
    if (!r->pool) {
        LOG_ERR("malloc failed\n");
        COMMON_FREE(r);
        return -1;
    }
    r->handler = handler;
    *runner = r;
    return 0;
}

int Utils_AsyncTaskAdd(AsyncTaskRunner *runner, uint32_t id, int delayMs, const void *payload,
                       int len) {
    if (!runner || (payload && len < 1)) {
        LOG_ERR("param error\n");
        return -1;
    }
    // The comparison is strict: with 32 tasks queued another is still accepted, with 33 it is
    // refused.
    if (pthread_pool_qlen(runner->pool) > ASYNC_TASK_MAX_QUEUED) {
        LOG_WARN("task is full drop this task\n");
        return -1;
    }
    AsyncTask *task = static_cast<AsyncTask *>(COMMON_MALLOC(sizeof(AsyncTask)));
    if (!task) {
        LOG_ERR("malloc failed\n");
        return -1;
    }
    task->id = id;
    task->delayMs = delayMs;
    task->handler = runner->handler;
    task->payload = nullptr;
    task->len = 0;
    // Without a payload the caller's len is ignored and the handler gets null and 0.
    if (payload) {
        task->payload = COMMON_MALLOC(static_cast<size_t>(len));
        if (!task->payload) {
            LOG_ERR("malloc failed\n");
            COMMON_FREE(task);
            return -1;
        }
        memcpy(task->payload, payload, static_cast<size_t>(len));
        task->len = len;
    }
    // Ownership passes to AsyncTaskDoThread only when the pool accepts the task; on refusal both
    // blocks are still ours to free.
    if (pthread_pool_add_one(runner->pool, AsyncTaskDoThread, task) != 0) {
        if (task->payload) COMMON_FREE(task->payload);
        COMMON_FREE(task);
        return -1;
    }
    return 0;
}
