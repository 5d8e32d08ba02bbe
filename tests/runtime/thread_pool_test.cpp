// Worker pool: lazy thread creation, direct hand-over to the most recently
// idle worker, overload and late-start warnings, idle end, draining destroy.
#include "runtime/thread_pool.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/sync_helpers.h"
#include "tests/support/log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The kernel thread id is a plain integer, so it fits an atomic and can be compared with ==, which
// pthread_t does not promise.
pid_t Tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// A job that reports its thread, then waits on an optional gate.
struct Job {
    // With a null gate the job finishes at once, and with a null counter its start is not
    // announced.
    Gate *gate = nullptr;
    Counter *started = nullptr;
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
};

// The order matters: tid is stored before the counter is raised, so a test that has waited on the
// counter can read it. done comes last and stays false while the gate is closed.
void RunJob(void *arg) {
    Job *job = static_cast<Job *>(arg);
    job->tid.store(Tid());
    if (job->started) job->started->Add();
    if (job->gate) job->gate->Wait();
    job->done.store(true);
}

void CountJob(void *arg) { static_cast<std::atomic<int> *>(arg)->fetch_add(1); }

int Threads(ThrPool *pool) { return pthread_pool_threads(pool, nullptr); }
int Idle(ThrPool *pool) {
    // If the call left this unwritten, -1 would match none of the idle counts the tests wait for.
    int idle = -1;
    pthread_pool_threads(pool, &idle);
    return idle;
}

TEST(ThreadPool, CreatesThreadsOnDemandAndHandsJobsToTheLatestIdleWorker) {
    ThrPool *pool = pthread_pool_new(4, 0, 0);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(0, Threads(pool));  // no job, no thread

    Gate gateA, gateB;
    Counter started;
    Job a, b, c;
    a.gate = &gateA;
    a.started = &started;
    b.gate = &gateB;
    b.started = &started;
    ASSERT_EQ(0, pthread_pool_add_one(pool, RunJob, &a));
    // Job a must hold its worker before b is posted, otherwise the expected thread count would
    // depend on timing.
    ASSERT_TRUE(started.WaitFor(1));
    EXPECT_EQ(1, Threads(pool));

    ASSERT_EQ(0, pthread_pool_add_one(pool, RunJob, &b));  // a is busy
    ASSERT_TRUE(started.WaitFor(2));
    EXPECT_EQ(2, Threads(pool));
    EXPECT_NE(a.tid.load(), b.tid.load());

    gateA.Open();
    // Waiting here before opening gateB fixes the order in which the workers go idle: a's first,
    // b's second. With both gates opened together, either worker could be the latest and the tid
    // check below would be random.
    ASSERT_TRUE(WaitUntil([&] { return Idle(pool) == 1; }));
    gateB.Open();
    ASSERT_TRUE(WaitUntil([&] { return Idle(pool) == 2; }));

    // b's worker went idle last, so it gets the job; no thread is created.
    ASSERT_EQ(0, pthread_pool_add_one(pool, RunJob, &c));
    ASSERT_TRUE(WaitUntil([&] { return c.done.load(); }));
    EXPECT_EQ(b.tid.load(), c.tid.load());
    EXPECT_EQ(2, Threads(pool));
    EXPECT_EQ(0, pthread_pool_qlen(pool));  // handed over, never queued

    EXPECT_EQ(0, pthread_pool_destroy(pool));
}

TEST(ThreadPool, OverloadIsReportedAtMostEveryOtherSecond) {
    ThrPool *pool = pthread_pool_new(8, 0, 0);
    ASSERT_NE(nullptr, pool);
    Gate gate;
    Counter started;
    // The vector gets its full size at once because Job holds atomics and cannot be moved; the job
    // pointers given to the pool also stay valid.
    std::vector<Job> busy(8);
    for (Job &j : busy) {
        j.gate = &gate;
        j.started = &started;
        ASSERT_EQ(0, pthread_pool_add_one(pool, RunJob, &j));
    }
    // All eight workers must be held first; a free one would run counting jobs and the queue
    // lengths below would not be exact.
    ASSERT_TRUE(started.WaitFor(8));

    LogCapture log;
    std::atomic<int> ran{0};
    for (int i = 0; i < 80; ++i) ASSERT_EQ(0, pthread_pool_add_one(pool, CountJob, &ran));
    EXPECT_EQ(0, log.CountContaining("overload")) << "qlen 80 is not above 10 x 8";
    ASSERT_EQ(0, pthread_pool_add_one(pool, CountJob, &ran));
    EXPECT_EQ(1, log.Count("job_add overload , max_thread qlen 81 idle 0\n", 1));
    // These raise the queue from 81 to 91, each time above the limit, but follow the first warning
    // too closely to cause another.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(0, pthread_pool_add_one(pool, CountJob, &ran));
    EXPECT_EQ(1, log.CountContaining("overload"));

    // Sleeping past two seconds lets the next post warn again; it is number 80 + 1 + 10 + 1 = 92.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ASSERT_EQ(0, pthread_pool_add_one(pool, CountJob, &ran));
    EXPECT_EQ(1, log.Count("job_add overload , max_thread qlen 92 idle 0\n", 1));
    EXPECT_EQ(92, pthread_pool_qlen(pool));  // overload never refuses a job

    // The gate has to open before destroy, which waits for the held jobs and would otherwise block
    // this thread forever.
    gate.Open();
    EXPECT_EQ(0, pthread_pool_destroy(pool));
    EXPECT_EQ(92, ran.load());
}

TEST(ThreadPool, LateStartIsReported) {
    ThrPool *pool = pthread_pool_new(1, 0, 0);
    ASSERT_NE(nullptr, pool);
    Gate gate;
    Counter started;
    Job blocker, late;
    blocker.gate = &gate;
    blocker.started = &started;
    ASSERT_EQ(0, pthread_pool_add_one(pool, RunJob, &blocker));
    ASSERT_TRUE(started.WaitFor(1));

    LogCapture log;
    // The only worker is held, so this job has to queue, and its delay runs until the gate opens.
    ASSERT_EQ(0, pthread_pool_add_one(pool, RunJob, &late));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return late.done.load(); }));

    int reports = 0;
    for (const LoggedLine &l : log.Lines()) {
        const std::string head = "worker_run schedule ";
        if (l.text.compare(0, head.size(), head) != 0) continue;
        ++reports;
        // The number follows the prefix directly. The sleep began after the post, so the delay is
        // at least 150; text without digits would parse as 0 and fail.
        EXPECT_GE(std::strtoull(l.text.c_str() + head.size(), nullptr, 10), 150ull) << l.text;
        EXPECT_NE(std::string::npos, l.text.find(" >= 100\n")) << l.text;
        EXPECT_EQ(1, l.level);
    }
    EXPECT_EQ(1, reports);
    EXPECT_EQ(0, pthread_pool_destroy(pool));
}

TEST(ThreadPool, IdleWorkersEndOnlyWhenIdleSecondsAreSet) {
    ThrPool *keeps = pthread_pool_new(2, 0, 0);
    ThrPool *ends = pthread_pool_new(2, 2, 0);
    ASSERT_NE(nullptr, keeps);
    ASSERT_NE(nullptr, ends);
    Job k, e;
    ASSERT_EQ(0, pthread_pool_add_one(keeps, RunJob, &k));
    ASSERT_EQ(0, pthread_pool_add_one(ends, RunJob, &e));
    ASSERT_TRUE(WaitUntil([&] { return k.done.load() && e.done.load(); }));
    // Polling may notice done a few milliseconds after the workers went idle, so the lower bound
    // below is 1900 ms rather than 2000.
    auto idleFrom = Clock::now();

    ASSERT_TRUE(WaitUntil([&] { return Threads(ends) == 0; }, std::chrono::seconds(15)));
    // Two idle slices of one second each.
    EXPECT_GE(Clock::now() - idleFrom, std::chrono::milliseconds(1900));
    // This pool's worker has been idle about as long, which shows that zero idle seconds means no
    // idle end.
    EXPECT_EQ(1, Threads(keeps));

    // A pool whose workers all ended still takes jobs (a new thread is made).
    Job again;
    ASSERT_EQ(0, pthread_pool_add_one(ends, RunJob, &again));
    ASSERT_TRUE(WaitUntil([&] { return again.done.load(); }));

    EXPECT_EQ(0, pthread_pool_destroy(keeps));  // wakes its idle worker
    EXPECT_EQ(0, pthread_pool_destroy(ends));
}

TEST(ThreadPool, DestroyRunsEveryQueuedJobFirst) {
    ThrPool *pool = pthread_pool_new(1, 0, 0);
    ASSERT_NE(nullptr, pool);
    Gate gate;
    Counter started;
    Job blocker;
    blocker.gate = &gate;
    blocker.started = &started;
    ASSERT_EQ(0, pthread_pool_add_one(pool, RunJob, &blocker));
    ASSERT_TRUE(started.WaitFor(1));
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, pthread_pool_add_one(pool, CountJob, &ran));
    EXPECT_EQ(5, pthread_pool_qlen(pool));

    // Starts at 1, a value that differs from the 0 of success, so an unchanged 1 means destroy has
    // not returned.
    std::atomic<int> rc{1};
    // Destroy blocks until the blocker ends, and this thread must stay free to open the gate.
    std::thread destroyer([&] { rc.store(pthread_pool_destroy(pool)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, rc.load()) << "destroy returned while a job was still running";
    gate.Open();
    destroyer.join();
    EXPECT_EQ(0, rc.load());
    EXPECT_EQ(5, ran.load());
}

TEST(ThreadPool, ManyPostersAllJobsRun) {
    ThrPool *pool = pthread_pool_new(4, 0, 0);
    ASSERT_NE(nullptr, pool);
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            // Results are not checked here; a refused post would show as a total below 4 x 500 =
            // 2000.
            for (int i = 0; i < 500; ++i) pthread_pool_add_one(pool, CountJob, &ran);
        });
    // Every poster must be finished before destroy, so that no post reaches a pool being torn
    // down.
    for (auto &t : posters) t.join();
    EXPECT_EQ(0, pthread_pool_destroy(pool));
    EXPECT_EQ(2000, ran.load());
}

TEST(ThreadPool, RejectsBadArguments) {
    LogCapture log;
    const std::string einval = std::string(strerror(EINVAL)) + "\n";
    ThrPool *pool = pthread_pool_create(nullptr);  // 100 threads, no idle end
    ASSERT_NE(nullptr, pool);
    // On Linux -22 is -EINVAL, and each of the four refused calls logs that error's text once.
    EXPECT_EQ(-22, pthread_pool_add_one(nullptr, CountJob, nullptr));
    EXPECT_EQ(-22, pthread_pool_add_one(pool, nullptr, nullptr));
    EXPECT_EQ(-22, pthread_pool_qlen(nullptr));
    EXPECT_EQ(-22, pthread_pool_destroy(nullptr));
    EXPECT_EQ(4, log.Count(einval, 0));
    EXPECT_EQ(0, pthread_pool_destroy(pool));  // never had a thread
}

}  // namespace
