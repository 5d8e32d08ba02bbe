// Worker pool: bounded set of detached threads created on demand; a job goes
// straight to an idle worker or waits in arrival order. Carries the async task
// runner and the receive pool of the Unix-domain server.
#pragma once

#include <stddef.h>

struct ThrPool;

struct ThrPoolAttr {
    int maxThreads;    // below 1 means 100
    int idleSeconds;   // 0: workers never end on idleness
    size_t stackSize;  // 0: system default
};

typedef void (*ThrJobFn)(void *arg);

ThrPool *pthread_pool_create(const ThrPoolAttr *attr);
ThrPool *pthread_pool_new(int maxThreads, int idleSeconds, size_t stackSize);
int pthread_pool_add_one(ThrPool *pool, ThrJobFn fn, void *arg);
int pthread_pool_qlen(ThrPool *pool);
// Live worker threads (and, when `idle` is given, how many of them wait idle);
// -22 for a null pool. For supervision and tests.
int pthread_pool_threads(ThrPool *pool, int *idle);
// Runs every queued job, waits for the workers to end and frees the pool.
int pthread_pool_destroy(ThrPool *pool);
