// Asynchronous task runner: argument checks, private payload copies, the cap
// on queued tasks and start delays.
#include "runtime/async_task.h"

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "tests/runtime/sync_helpers.h"
#include "tests/support/log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t BLOCKING_TASK = 100;  // waits on the gate

struct TaskRun {
    bool hasPayload;
    std::string payload;
    int len;
    Clock::time_point at;
};

// The handler is a plain function: it records into this one place.
std::mutex s_mu;
std::multimap<uint32_t, TaskRun> s_runs;
Gate *s_gate = nullptr;
Counter *s_ran = nullptr;
Counter *s_blocked = nullptr;
// Runners are never destroyed, like the daemon's; a plain array keeps them
// reachable to the end (no destructor runs before the leak check).
AsyncTaskRunner *s_runners[16];
size_t s_runnerCount = 0;

void Handler(uint32_t id, void *payload, int len) {
    if (id == BLOCKING_TASK) {
        s_blocked->Add();
        s_gate->Wait();
    }
    {
        std::lock_guard<std::mutex> lock(s_mu);
        s_runs.insert(
            {id,
             {payload != nullptr, payload ? std::string(static_cast<char *>(payload), len) : "",
              len, Clock::now()}});
    }
    s_ran->Add();
}

void OtherHandler(uint32_t, void *, int) {}

class AsyncTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(s_mu);
        s_runs.clear();
        s_gate = &gate_;
        s_ran = &ran_;
        s_blocked = &blocked_;
    }
    void TearDown() override {
        gate_.Open();
        // Let every task of this test finish before its records go away.
        ran_.WaitFor(expected_);
    }
    // A runner of its own per test, so that no queue carries over; runners
    // live for the process, as the daemon's does.
    AsyncTaskRunner *NewRunner() {
        AsyncTaskRunner *r = nullptr;
        EXPECT_EQ(0, Utils_AsyncTaskInit(&r, Handler));
        if (s_runnerCount < sizeof(s_runners) / sizeof(s_runners[0]))
            s_runners[s_runnerCount++] = r;
        return r;
    }
    std::multimap<uint32_t, TaskRun> Runs() {
        std::lock_guard<std::mutex> lock(s_mu);
        return s_runs;
    }

    Gate gate_;
    Counter ran_;
    Counter blocked_;
    int expected_ = 0;
};

TEST_F(AsyncTaskTest, InitRejectsBadArguments) {
    LogCapture log;
    AsyncTaskRunner *r = nullptr;
    EXPECT_EQ(-1, Utils_AsyncTaskInit(nullptr, Handler));
    EXPECT_EQ(-1, Utils_AsyncTaskInit(&r, nullptr));
    AsyncTaskRunner *existing = NewRunner();
    AsyncTaskRunner *kept = existing;
    EXPECT_EQ(-1, Utils_AsyncTaskInit(&existing, OtherHandler));  // already set
    EXPECT_EQ(kept, existing);
    EXPECT_EQ(3, log.Count("param error\n", 0));
}

TEST_F(AsyncTaskTest, PayloadIsCopiedAndOptional) {
    AsyncTaskRunner *r = NewRunner();
    LogCapture log;
    EXPECT_EQ(-1, Utils_AsyncTaskAdd(nullptr, 1, 0, nullptr, 0));
    EXPECT_EQ(-1, Utils_AsyncTaskAdd(r, 1, 0, "x", 0));  // payload without length
    EXPECT_EQ(-1, Utils_AsyncTaskAdd(r, 1, 0, "x", -3));
    EXPECT_EQ(3, log.Count("param error\n", 0));

    int32_t kindState[2] = {1, 0};  // the shape of a single-event task
    ASSERT_EQ(0, Utils_AsyncTaskAdd(r, 5, 0, kindState, sizeof(kindState)));
    kindState[0] = 77;                                      // the task has its own copy
    ASSERT_EQ(0, Utils_AsyncTaskAdd(r, 6, 0, nullptr, 7));  // no payload: null and 0
    expected_ = 2;
    ASSERT_TRUE(ran_.WaitFor(2));

    auto runs = Runs();
    const TaskRun &withPayload = runs.find(5)->second;
    ASSERT_TRUE(withPayload.hasPayload);
    ASSERT_EQ(8, withPayload.len);
    int32_t seen[2];
    memcpy(seen, withPayload.payload.data(), sizeof(seen));
    EXPECT_EQ(1, seen[0]);
    EXPECT_EQ(0, seen[1]);
    const TaskRun &without = runs.find(6)->second;
    EXPECT_FALSE(without.hasPayload);
    EXPECT_EQ(0, without.len);
}

TEST_F(AsyncTaskTest, RefusesTasksWhenMoreThanThirtyTwoAreQueued) {
    AsyncTaskRunner *r = NewRunner();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(0, Utils_AsyncTaskAdd(r, BLOCKING_TASK, 0, nullptr, 0));
    ASSERT_TRUE(blocked_.WaitFor(8));  // all eight workers busy

    LogCapture log;
    for (uint32_t i = 0; i < 33; ++i) ASSERT_EQ(0, Utils_AsyncTaskAdd(r, 1, 0, nullptr, 0)) << i;
    EXPECT_EQ(0, log.CountContaining("task is full"));
    EXPECT_EQ(-1, Utils_AsyncTaskAdd(r, 2, 0, nullptr, 0));
    EXPECT_EQ(1, log.Count("task is full drop this task\n", 1));

    expected_ = 8 + 33;
    gate_.Open();
    ASSERT_TRUE(ran_.WaitFor(expected_));
    auto runs = Runs();
    EXPECT_EQ(33u, runs.count(1));
    EXPECT_EQ(0u, runs.count(2));  // the refused task never runs
}

TEST_F(AsyncTaskTest, DelayedTasksStartLater) {
    AsyncTaskRunner *r = NewRunner();
    auto added = Clock::now();
    ASSERT_EQ(0, Utils_AsyncTaskAdd(r, 50, 50, nullptr, 0));
    ASSERT_EQ(0, Utils_AsyncTaskAdd(r, 1000, 1000, nullptr, 0));
    ASSERT_EQ(0, Utils_AsyncTaskAdd(r, 0, 0, nullptr, 0));
    expected_ = 3;
    ASSERT_TRUE(ran_.WaitFor(3));
    auto runs = Runs();
    auto after = [&](uint32_t id) { return runs.find(id)->second.at - added; };
    EXPECT_GE(after(50), std::chrono::milliseconds(50));
    EXPECT_LT(after(50), std::chrono::milliseconds(2000));
    EXPECT_GE(after(1000), std::chrono::milliseconds(1000));
    EXPECT_LT(after(1000), std::chrono::milliseconds(4000));
}

}  // namespace
