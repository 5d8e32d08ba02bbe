// The manager's main-loop handlers: what a timer expiry turns into.
#include "runtime/manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "runtime/async_task.h"
#include "tests/runtime/sync_helpers.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TaskRun {
    uint32_t id;
    Clock::time_point at;
};

std::mutex s_mu;
std::vector<TaskRun> s_runs;
Counter *s_ran = nullptr;
// Never destroyed, like the daemon's; kept reachable to the end.
AsyncTaskRunner *s_runner = nullptr;

void Recorder(uint32_t id, void *, int) {
    {
        std::lock_guard<std::mutex> lock(s_mu);
        s_runs.push_back({id, Clock::now()});
    }
    s_ran->Add();
}

// Timer 1 (event notification) adds task 4, started 50 ms later; timer 3
// (fixed IP) adds task 7 at once.
TEST(ManagerTimers, ExpiriesBecomeTheirTasksWithTheirDelays) {
    Counter ran;
    s_ran = &ran;
    if (!s_runner) {
        ASSERT_EQ(Utils_AsyncTaskInit(&s_runner, Recorder), 0);
    }
    OnvifMain_SetHandles(nullptr, s_runner);

    const Clock::time_point expiry = Clock::now();
    HandleTimerData(ONVIF_TIMER_EVENT_NOTIFY);
    HandleTimerData(ONVIF_TIMER_FIXED_IP);
    ASSERT_TRUE(ran.WaitFor(2, std::chrono::seconds(5)));

    OnvifMain_SetHandles(nullptr, nullptr);
    std::lock_guard<std::mutex> lock(s_mu);
    ASSERT_EQ(s_runs.size(), 2u);
    EXPECT_EQ(s_runs[0].id, ONVIF_TASK_FIXED_IP);  // no delay: first
    EXPECT_EQ(s_runs[1].id, ONVIF_TASK_EVENT_NOTIFY);
    EXPECT_GE(s_runs[1].at - expiry, std::chrono::milliseconds(50));
    s_ran = nullptr;
}

}  // namespace
