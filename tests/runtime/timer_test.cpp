// Timer service: argument checks, period arithmetic, expiries reaching the
// main loop, re-arming, and stale expiries removed from the queue.
#include "runtime/timer.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/mq.h"
#include "tests/runtime/sync_helpers.h"
#include "tests/support/log_capture.h"

namespace {

// The timer signal must be blocked in every thread of the test program, as
// the daemon's main does before any thread exists; a static initialiser runs
// on the main thread before gtest starts anything.
const bool s_timerSignalBlocked = (Timer_BlockSignal(), true);

using Clock = std::chrono::steady_clock;

constexpr uint32_t QUIT_MSG = 999;

struct Expiry {
    uint32_t id;
    Clock::time_point at;
};

std::mutex s_mu;
std::vector<Expiry> s_expiries;
Counter *s_expiryCount = nullptr;
MqHandle *s_queue = nullptr;

void OnTimer(uint32_t id) {
    {
        std::lock_guard<std::mutex> lock(s_mu);
        s_expiries.push_back({id, Clock::now()});
    }
    if (s_expiryCount) s_expiryCount->Add();
}

void OnMsg(uint32_t id, void *, uint32_t) {
    if (id == QUIT_MSG) Mq_QuitLoop(s_queue);
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_timerSignalBlocked);
        {
            std::lock_guard<std::mutex> lock(s_mu);
            s_expiries.clear();
        }
        s_expiryCount = &count_;
        ASSERT_EQ(0, Mq_Init(&q_, 0));
        s_queue = q_;
        ASSERT_EQ(0, Timer_Init(4, q_));
    }
    void TearDown() override {
        Timer_Uninit();
        if (loop_.joinable()) {
            Mq_QuitLoop(q_);
            loop_.join();
        }
        Mq_Uninit(&q_);
        s_queue = nullptr;
        s_expiryCount = nullptr;
    }
    void StartLoop() {
        loop_ = std::thread([this] { Mq_MsgLoop(q_, OnTimer, OnMsg, nullptr); });
    }
    std::vector<Expiry> Expiries() {
        std::lock_guard<std::mutex> lock(s_mu);
        return s_expiries;
    }

    Counter count_;
    MqHandle *q_ = nullptr;
    std::thread loop_;
};

TEST(TimerPeriod, SplitsMillisecondsIntoSecondsAndNanoseconds) {
    struct Case {
        uint32_t ms;
        long long sec;
        long long nsec;
    };
    const Case cases[] = {
        {50, 0, 50000000},
        {999, 0, 999000000},
        {1000, 1, 0},
        {2000, 2, 0},
        {10500, 10, 500000000},
        {UINT32_MAX, 4294967, 295000000},  // still fits a 32-bit time_t and long
    };
    for (const Case &c : cases) {
        struct itimerspec spec = Timer_PeriodSpec(c.ms);
        EXPECT_EQ(c.sec, static_cast<long long>(spec.it_value.tv_sec)) << c.ms;
        EXPECT_EQ(c.nsec, static_cast<long long>(spec.it_value.tv_nsec)) << c.ms;
        EXPECT_EQ(c.sec, static_cast<long long>(spec.it_interval.tv_sec)) << c.ms;
        EXPECT_EQ(c.nsec, static_cast<long long>(spec.it_interval.tv_nsec)) << c.ms;
    }
}

TEST_F(TimerTest, RejectsBadIdsAndPeriods) {
    LogCapture log;
    EXPECT_EQ(-22, Timer_Start(4, 100));  // 4 slots: ids 0..3
    EXPECT_EQ(-22, Timer_Start(1, 0));
    EXPECT_EQ(-22, Timer_Stop(4));
    EXPECT_EQ(1, log.Count("timer id is larger than max\n", 0));
    EXPECT_EQ(0, Timer_Stop(3));  // in range, never started
}

TEST_F(TimerTest, SecondInitChangesNothing) {
    MqHandle *other = nullptr;
    ASSERT_EQ(0, Mq_Init(&other, 0));
    LogCapture log;
    EXPECT_EQ(0, Timer_Init(2, other));
    EXPECT_EQ(1, log.Count("already init\n", 3));
    // Still four slots, still posting to the first queue.
    StartLoop();
    ASSERT_EQ(0, Timer_Start(3, 50));
    EXPECT_TRUE(count_.WaitFor(1));
    EXPECT_EQ(0, Timer_Stop(3));
    EXPECT_EQ(3u, Expiries().at(0).id);
    Mq_Uninit(&other);
}

TEST(TimerInit, NeedsAQueueAndCanBeRepeatedAfterUninit) {
    LogCapture log;
    EXPECT_EQ(-22, Timer_Init(4, nullptr));
    EXPECT_EQ(1, log.Count("mq_handle is null\n", 0));
    EXPECT_EQ(-22, Timer_Start(1, 100));  // not initialised: no slots

    MqHandle *q = nullptr;
    ASSERT_EQ(0, Mq_Init(&q, 0));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(0, Timer_Init(4, q));
        ASSERT_EQ(0, Timer_Start(1, 1000));
        Timer_Uninit();  // deletes the armed timer and ends the wait thread
    }
    EXPECT_EQ(2, log.Count("timer sigwait thread exit\n", 1));
    EXPECT_EQ(-22, Timer_Start(1, 100));
    EXPECT_EQ(-22, Timer_Stop(1));
    Mq_Uninit(&q);
}

// At shutdown the REST node or a task may still start and stop timers while
// the main thread tears the service down; they must find no table, not a
// freed one.
TEST(TimerInit, StartAndStopRacingWithUninitAreRefusedCleanly) {
    MqHandle *q = nullptr;
    ASSERT_EQ(0, Mq_Init(&q, 0));
    ASSERT_EQ(0, Timer_Init(4, q));
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread user([&] {
        while (!stop.load()) {
            if (Timer_Start(1, 1000) == -22) {
                refused.fetch_add(1);
                break;
            }
            Timer_Stop(1);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Timer_Uninit();
    ASSERT_TRUE(WaitUntil([&] { return refused.load() > 0; }));
    stop.store(true);
    user.join();
    Mq_Uninit(&q);
}

TEST_F(TimerTest, ExpiriesArrivePeriodicallyOnTheLoop) {
    StartLoop();
    auto start = Clock::now();
    ASSERT_EQ(0, Timer_Start(2, 100));
    ASSERT_TRUE(count_.WaitFor(3));
    ASSERT_EQ(0, Timer_Stop(2));
    auto ev = Expiries();
    for (const Expiry &e : ev) EXPECT_EQ(2u, e.id);
    // The first expiry is a full period after the start, never earlier.
    EXPECT_GE(ev[0].at - start, std::chrono::milliseconds(95));
    EXPECT_GE(ev[2].at - start, std::chrono::milliseconds(290));
}

TEST_F(TimerTest, RestartMovesTheNextExpiry) {
    StartLoop();
    auto armed = Clock::now();
    ASSERT_EQ(0, Timer_Start(1, 6000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto rearmed = Clock::now();
    ASSERT_EQ(0, Timer_Start(1, 300));
    // Without the re-arm nothing would arrive before 6 s.
    ASSERT_TRUE(count_.WaitFor(1, std::chrono::milliseconds(5000)));
    auto first = Expiries().at(0).at;
    EXPECT_GE(first - rearmed, std::chrono::milliseconds(290));
    EXPECT_LT(first - armed, std::chrono::milliseconds(5500));
    EXPECT_EQ(0, Timer_Stop(1));
}

// Stale expiries already queued must not fire after a stop or a re-arm,
// also when the slot holds no timer.
TEST_F(TimerTest, StopAndStartRemoveAQueuedExpiry) {
    ASSERT_EQ(0, Mq_PostTimer(q_, 2));
    ASSERT_EQ(0, Mq_PostTimer(q_, 3));
    ASSERT_EQ(0, Mq_PostTimer(q_, 1));
    EXPECT_EQ(0, Timer_Stop(2));          // slot 2 never held a timer
    EXPECT_EQ(0, Timer_Start(3, 60000));  // re-arm drops the queued one
    ASSERT_EQ(0, Mq_PostMsg(q_, QUIT_MSG, nullptr, 0));
    Mq_MsgLoop(q_, OnTimer, OnMsg, nullptr);
    auto ev = Expiries();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(1u, ev[0].id);
    EXPECT_EQ(0, Timer_Stop(3));
}

}  // namespace
