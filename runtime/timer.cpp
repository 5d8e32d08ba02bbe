// Timer service: periodic POSIX timers on the monotonic clock, their SIGRTMIN+1
// expiries taken by one wait thread and posted to the main queue.
#include "runtime/timer.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "platform/common_sys.h"
#include "runtime/mq.h"

namespace {

constexpr size_t TIMER_THREAD_STACK = 131072;
constexpr int TIMER_TID_LOOKS = 6;

struct TimerSlot {
    bool exists;  // false: no POSIX timer in this slot
    timer_t timer;
};

// The one timer service of the process. `running` and `waitTid` are shared
// with the wait thread. `mutex` (never destroyed) guards `slots`, `timers`
// and `queue`, so that Timer_Start / Timer_Stop from pool or access-library
// threads racing with Timer_Uninit at shutdown find an empty table instead of
// freed memory. `thread` and `threadStarted` belong to Timer_Init and
// Timer_Uninit.
//
// The wait thread stays joinable and is ended by a signal sent to it alone
// rather than by cancellation: it then leaves only from its loop, never from
// inside the log or the queue with a lock held, and Timer_Uninit joins it, so
// it cannot return while the thread may still touch the service.
struct TimerService {
    std::atomic<int32_t> running{0};
    pthread_t thread{};
    bool threadStarted = false;
    std::atomic<pid_t> waitTid{0};
    uint32_t slots = 0;
    TimerSlot *timers = nullptr;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    MqHandle *queue = nullptr;
};

TimerService s_timer;

int TimerSignal() { return SIGRTMIN + 1; }

void *TimerWaitThread(void *) {
    s_timer.waitTid.store(static_cast<pid_t>(syscall(SYS_gettid)));
    prctl(PR_SET_NAME, "TimerWaitThread", 0, 0, 0);

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, TimerSignal());
    while (s_timer.running.load()) {
        siginfo_t info;
        if (sigwaitinfo(&set, &info) < 0) continue;  // interrupted: wait again
        if (!s_timer.running.load()) break;          // the wake-up of Timer_Uninit
        uint32_t id = static_cast<uint32_t>(info.si_value.sival_int);
        // No expiry is posted while Timer_Start / Timer_Stop change a timer.
        pthread_mutex_lock(&s_timer.mutex);
        MqHandle *queue = s_timer.queue;
        pthread_mutex_unlock(&s_timer.mutex);
        Mq_PostTimer(queue, id);
    }
    LOG_WARN("timer sigwait thread exit\n");
    return nullptr;
}

// Deletes every timer and frees the table; takes the mutex.
void TimerReleaseTable() {
    pthread_mutex_lock(&s_timer.mutex);
    for (uint32_t i = 0; i < s_timer.slots; ++i) {
        if (s_timer.timers[i].exists) timer_delete(s_timer.timers[i].timer);
    }
    COMMON_FREE(s_timer.timers);
    s_timer.timers = nullptr;
    s_timer.slots = 0;
    s_timer.queue = nullptr;
    pthread_mutex_unlock(&s_timer.mutex);
    s_timer.threadStarted = false;
    s_timer.waitTid.store(0);
}

}  // namespace

struct itimerspec Timer_PeriodSpec(uint32_t ms) {
    struct itimerspec spec;
    // Both parts fit 32-bit time_t and long: ms / 1000 <= 4294967 and
    // (ms % 1000) * 1000000 <= 999000000.
    spec.it_value.tv_sec = static_cast<time_t>(ms / 1000u);
    spec.it_value.tv_nsec = static_cast<long>((ms % 1000u) * 1000000u);
    spec.it_interval = spec.it_value;
    return spec;
}

void Timer_BlockSignal(void) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, TimerSignal());
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int Timer_Init(uint32_t slots, MqHandle *queue) {
    if (s_timer.running.load()) {
        LOG_DBG("already init\n");
        return 0;
    }
    if (!queue) {
        LOG_ERR("mq_handle is null\n");
        return -22;
    }
    Timer_BlockSignal();

    TimerSlot *table =
        static_cast<TimerSlot *>(COMMON_MALLOC(sizeof(TimerSlot) * (slots ? slots : 1)));
    if (!table) {
        LOG_ERR("malloc failed\n");
        return -12;
    }
    for (uint32_t i = 0; i < slots; ++i) table[i].exists = false;
    pthread_mutex_lock(&s_timer.mutex);
    s_timer.timers = table;
    s_timer.slots = slots;
    s_timer.queue = queue;
    pthread_mutex_unlock(&s_timer.mutex);
    s_timer.waitTid.store(0);
    s_timer.running.store(1);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, TIMER_THREAD_STACK);
    int rc = pthread_create(&s_timer.thread, &attr, TimerWaitThread, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        LOG_ERR("pthread_create failed %d %s\n", rc, strerror(rc));
        s_timer.running.store(0);
        TimerReleaseTable();
        return -1;
    }
    s_timer.threadStarted = true;

    for (int look = 1; look <= TIMER_TID_LOOKS; ++look) {
        Common_Sleep(0, 100000);
        if (s_timer.waitTid.load() != 0) return 0;
        if (look < TIMER_TID_LOOKS) LOG_ERR("could not get timer recv thread tid\n");
    }
    // The thread never showed up: take the service down again.
    Timer_Uninit();
    return -1;
}

int Timer_Start(uint32_t id, uint32_t ms) {
    if (ms == 0) {
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    pthread_mutex_lock(&s_timer.mutex);
    if (id >= s_timer.slots) {
        pthread_mutex_unlock(&s_timer.mutex);
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    // A stale expiry of this timer still queued would fire before the new period.
    Mq_DelTimer(s_timer.queue, id);

    TimerSlot &slot = s_timer.timers[id];
    if (!slot.exists) {
        struct sigevent sev;
        memset(&sev, 0, sizeof(sev));
        sev.sigev_notify = SIGEV_SIGNAL;
        sev.sigev_signo = TimerSignal();
        sev.sigev_value.sival_int = static_cast<int>(id);
        if (timer_create(CLOCK_MONOTONIC, &sev, &slot.timer) != 0) {
            int err = errno;
            pthread_mutex_unlock(&s_timer.mutex);
            LOG_ERR("timer creat fail %d %s\n", err, strerror(err));
            return -err;
        }
        slot.exists = true;
    }
    // Starting a running timer re-arms it: the next expiry is a full period away.
    struct itimerspec spec = Timer_PeriodSpec(ms);
    if (timer_settime(slot.timer, 0, &spec, nullptr) != 0) {
        int err = errno;
        pthread_mutex_unlock(&s_timer.mutex);
        LOG_ERR("timer set fail %d %s\n", err, strerror(err));
        return -err;
    }
    pthread_mutex_unlock(&s_timer.mutex);
    return 0;
}

int Timer_Stop(uint32_t id) {
    pthread_mutex_lock(&s_timer.mutex);
    if (id >= s_timer.slots) {
        pthread_mutex_unlock(&s_timer.mutex);
        LOG_ERR("timer id is larger than max\n");
        LOG_ERR("%s\n", strerror(EINVAL));
        return -22;
    }
    TimerSlot &slot = s_timer.timers[id];
    if (slot.exists) {
        struct itimerspec off;
        memset(&off, 0, sizeof(off));
        timer_settime(slot.timer, 0, &off, nullptr);
        timer_delete(slot.timer);
        slot.exists = false;
    }
    // Also when the slot was empty: an expiry may still wait in the queue.
    Mq_DelTimer(s_timer.queue, id);
    pthread_mutex_unlock(&s_timer.mutex);
    return 0;
}

void Timer_Uninit(void) {
    if (!s_timer.threadStarted) return;  // not initialised
    s_timer.running.store(0);
    // The signal is blocked everywhere, so it stays pending for this thread
    // until its next sigwaitinfo, even if it is posting right now.
    pthread_kill(s_timer.thread, TimerSignal());
    pthread_join(s_timer.thread, nullptr);
    TimerReleaseTable();
}
