// Main message queue: arrival order, payload copies, the full-queue warning,
// requests under the dispatch lock, quitting (also from a signal handler).
#include "runtime/mq.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/common_mem.h"
#include "tests/runtime/sync_helpers.h"
#include "tests/support/log_capture.h"

namespace {

constexpr uint32_t QUIT_MSG = 999;   // the handler ends the loop on this id
constexpr uint32_t BLOCK_MSG = 998;  // the handler waits on the gate

struct Event {
    uint32_t type;
    uint32_t id;
    bool hasPayload;
    std::string payload;
};

// What the loop handled; the handlers are plain functions, so they reach the
// test through this one record.
struct LoopRecord {
    std::mutex mu;
    std::vector<Event> events;
    MqHandle *queue = nullptr;
    Gate *gate = nullptr;
    Counter entered;
    int requestRcInHandler = 0;
    std::atomic<int> requestsRun{0};
    std::atomic<pid_t> requestTid{0};
    std::atomic<bool> inMessage{false};
    std::atomic<bool> requestOverlapped{false};
};

LoopRecord *s_rec = nullptr;

pid_t Tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void OnTimer(uint32_t id) {
    std::lock_guard<std::mutex> lock(s_rec->mu);
    s_rec->events.push_back({MQ_TYPE_TIMER, id, false, ""});
}

void OnReq(int kind, void *, int, int32_t *result, void *out, int outLen) {
    if (s_rec->inMessage.load()) s_rec->requestOverlapped.store(true);
    s_rec->requestTid.store(Tid());
    s_rec->requestsRun.fetch_add(1);
    if (result) *result = kind * 10;
    if (out && outLen >= 1) static_cast<char *>(out)[0] = 'r';
}

void OnMsg(uint32_t id, void *payload, uint32_t len) {
    {
        std::lock_guard<std::mutex> lock(s_rec->mu);
        s_rec->events.push_back({MQ_TYPE_MSG, id, payload != nullptr,
                                 payload ? std::string(static_cast<char *>(payload), len) : ""});
    }
    if (id == BLOCK_MSG) {
        s_rec->inMessage.store(true);
        s_rec->entered.Add();
        s_rec->gate->Wait();
        s_rec->inMessage.store(false);
    }
    if (id == QUIT_MSG) Mq_QuitLoop(s_rec->queue);
}

// A request made from inside a handler, that is on the loop thread.
void OnMsgRequesting(uint32_t id, void *, uint32_t) {
    int32_t result = -1;
    s_rec->requestRcInHandler = Mq_Request(s_rec->queue, 1, nullptr, 0, &result, nullptr, 0);
    if (id == QUIT_MSG) Mq_QuitLoop(s_rec->queue);
}

class MqTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_rec = &rec_;
        ASSERT_EQ(0, Mq_Init(&q_, 0));
        rec_.queue = q_;
        rec_.gate = &gate_;
    }
    void TearDown() override {
        gate_.Open();
        if (loop_.joinable()) {
            Mq_QuitLoop(q_);
            loop_.join();
        }
        Mq_Uninit(&q_);
        s_rec = nullptr;
    }
    void StartLoop(MqMsgHandler onMsg = OnMsg) {
        loop_ = std::thread([this, onMsg] { Mq_MsgLoop(q_, OnTimer, onMsg, OnReq); });
    }
    // Runs the loop on the test thread until QUIT_MSG has been handled.
    void RunUntilQuit(MqMsgHandler onMsg = OnMsg) {
        ASSERT_EQ(0, Mq_PostMsg(q_, QUIT_MSG, nullptr, 0));
        Mq_MsgLoop(q_, OnTimer, onMsg, OnReq);
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(rec_.mu);
        return rec_.events;
    }

    LoopRecord rec_;
    Gate gate_;
    MqHandle *q_ = nullptr;
    std::thread loop_;
};

TEST_F(MqTest, HandlesTimersAndMessagesInArrivalOrder) {
    ASSERT_EQ(0, Mq_PostTimer(q_, 3));
    ASSERT_EQ(0, Mq_PostMsg(q_, 5, "ab", 2));
    ASSERT_EQ(0, Mq_PostTimer(q_, 1));
    RunUntilQuit();
    auto ev = Events();
    ASSERT_EQ(4u, ev.size());
    EXPECT_EQ(MQ_TYPE_TIMER, ev[0].type);
    EXPECT_EQ(3u, ev[0].id);
    EXPECT_EQ(MQ_TYPE_MSG, ev[1].type);
    EXPECT_EQ(5u, ev[1].id);
    EXPECT_EQ(1u, ev[2].id);
    EXPECT_EQ(QUIT_MSG, ev[3].id);
}

TEST_F(MqTest, PayloadIsAPrivateCopyAndEmptyDataGivesNull) {
    char buf[] = "kind";
    ASSERT_EQ(0, Mq_PostMsg(q_, 1, buf, 4));
    buf[0] = 'X';                                  // the queue must have copied the poster's data
    ASSERT_EQ(0, Mq_PostMsg(q_, 2, buf, 0));       // data but length 0
    ASSERT_EQ(0, Mq_PostMsg(q_, 3, nullptr, 16));  // length but no data
    RunUntilQuit();
    auto ev = Events();
    ASSERT_EQ(4u, ev.size());
    EXPECT_TRUE(ev[0].hasPayload);
    EXPECT_EQ("kind", ev[0].payload);
    EXPECT_FALSE(ev[1].hasPayload);
    EXPECT_FALSE(ev[2].hasPayload);
}

TEST_F(MqTest, MissingHandlerIsLoggedAndMessageDiscarded) {
    LogCapture log;
    ASSERT_EQ(0, Mq_PostTimer(q_, 4));
    ASSERT_EQ(0, Mq_PostMsg(q_, QUIT_MSG, nullptr, 0));
    Mq_MsgLoop(q_, nullptr, OnMsg, OnReq);
    EXPECT_EQ(1, log.Count("unknow mq type 1 or callback function is null\n"));
    ASSERT_EQ(1u, Events().size());
}

// The count includes the message in the loop's hands: 99 queued behind it
// make 100, and only the post after that is reported (and still queued).
TEST_F(MqTest, FullQueueWarningStartsAtHundredQueuedIncludingTheOneInHand) {
    const std::string full = "message queue is full, but still insert data \n";
    StartLoop();
    ASSERT_EQ(0, Mq_PostMsg(q_, BLOCK_MSG, nullptr, 0));
    ASSERT_TRUE(rec_.entered.WaitFor(1));

    LogCapture log;
    for (int i = 0; i < 99; ++i) ASSERT_EQ(0, Mq_PostMsg(q_, 10, nullptr, 0));
    EXPECT_EQ(0, log.Count(full)) << "99 queued must not warn";
    ASSERT_EQ(0, Mq_PostTimer(q_, 2));
    EXPECT_EQ(1, log.Count(full, 1));
    ASSERT_EQ(0, Mq_PostMsg(q_, 11, nullptr, 0));
    EXPECT_EQ(2, log.Count(full));

    ASSERT_EQ(0, Mq_PostMsg(q_, QUIT_MSG, nullptr, 0));
    gate_.Open();
    loop_.join();
    // Nothing was dropped: the blocker, 99 + 1 + 1 posts and the quit.
    EXPECT_EQ(103u, Events().size());
}

TEST_F(MqTest, RequestFromLoopThreadIsRefusedAndNotRun) {
    LogCapture log;
    ASSERT_EQ(0, Mq_PostMsg(q_, 1, nullptr, 0));
    RunUntilQuit(OnMsgRequesting);
    EXPECT_EQ(-1, rec_.requestRcInHandler);
    EXPECT_EQ(0, rec_.requestsRun.load());
    EXPECT_EQ(2, log.Count("please do not doing request in main loop thread\n", 0));
}

TEST_F(MqTest, RequestNeedsAHandleAndAStartedLoop) {
    int32_t result = -1;
    EXPECT_EQ(-22, Mq_Request(nullptr, 0, nullptr, 0, &result, nullptr, 0));
    EXPECT_EQ(-22, Mq_Request(q_, 0, nullptr, 0, &result, nullptr, 0));  // loop not started
    EXPECT_EQ(0, rec_.requestsRun.load());
}

TEST_F(MqTest, RequestRunsOnCallerAndWaitsForTheMessageInHand) {
    StartLoop();
    ASSERT_EQ(0, Mq_PostMsg(q_, BLOCK_MSG, nullptr, 0));
    ASSERT_TRUE(rec_.entered.WaitFor(1));

    std::atomic<int> rc{1};
    int32_t result = -1;
    char out[4] = {0};
    pid_t callerTid = 0;
    std::thread caller([&] {
        callerTid = Tid();
        rc.store(Mq_Request(q_, 3, nullptr, 0, &result, out, sizeof(out)));
    });
    // The message handler holds the dispatch lock: the request must wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, rec_.requestsRun.load());
    gate_.Open();
    caller.join();

    EXPECT_EQ(0, rc.load());
    EXPECT_EQ(30, result);
    EXPECT_EQ('r', out[0]);
    EXPECT_EQ(callerTid, rec_.requestTid.load());
    EXPECT_FALSE(rec_.requestOverlapped.load());
}

TEST_F(MqTest, DelTimerRemovesOnlyTheOldestExpiryOfThatId) {
    ASSERT_EQ(0, Mq_PostTimer(q_, 7));
    ASSERT_EQ(0, Mq_PostMsg(q_, 7, nullptr, 0));  // same id, but a message
    ASSERT_EQ(0, Mq_PostTimer(q_, 8));
    ASSERT_EQ(0, Mq_PostTimer(q_, 7));
    Mq_DelTimer(q_, 7);
    Mq_DelTimer(q_, 9);  // none queued: nothing happens
    RunUntilQuit();
    auto ev = Events();
    ASSERT_EQ(4u, ev.size());
    EXPECT_EQ(MQ_TYPE_MSG, ev[0].type);
    EXPECT_EQ(7u, ev[0].id);
    EXPECT_EQ(MQ_TYPE_TIMER, ev[1].type);
    EXPECT_EQ(8u, ev[1].id);
    EXPECT_EQ(MQ_TYPE_TIMER, ev[2].type);
    EXPECT_EQ(7u, ev[2].id);
}

TEST_F(MqTest, AfterQuitQueuedMessagesAreNotHandledAndUninitFreesThem) {
    long before = Common_MemOutstanding();
    MqHandle *q = nullptr;
    ASSERT_EQ(0, Mq_Init(&q, 0));
    rec_.queue = q;
    ASSERT_EQ(0, Mq_PostMsg(q, QUIT_MSG, nullptr, 0));
    ASSERT_EQ(0, Mq_PostMsg(q, 2, "payload", 7));
    ASSERT_EQ(0, Mq_PostTimer(q, 1));
    std::thread loop([q] { Mq_MsgLoop(q, OnTimer, OnMsg, OnReq); });
    loop.join();
    ASSERT_EQ(1u, Events().size());

    LogCapture log;
    EXPECT_EQ(-1, Mq_PostMsg(q, 3, nullptr, 0));
    EXPECT_EQ(-1, Mq_PostTimer(q, 3));
    EXPECT_EQ(2, log.Count("message queue is not init \n", 0));
    // Requests from other threads still run until the queue is destroyed.
    int32_t result = -1;
    EXPECT_EQ(0, Mq_Request(q, 2, nullptr, 0, &result, nullptr, 0));
    EXPECT_EQ(20, result);

    Mq_Uninit(&q);
    EXPECT_EQ(nullptr, q);
    EXPECT_EQ(before, Common_MemOutstanding());
    EXPECT_EQ(1u, Events().size());
}

TEST_F(MqTest, NullHandleIsRejected) {
    LogCapture log;
    EXPECT_EQ(-22, Mq_PostTimer(nullptr, 1));
    EXPECT_EQ(-22, Mq_PostMsg(nullptr, 1, "x", 1));
    Mq_DelTimer(nullptr, 1);
    Mq_QuitLoop(nullptr);
    Mq_MsgLoop(nullptr, OnTimer, OnMsg, OnReq);
    MqHandle *none = nullptr;
    Mq_Uninit(&none);
    EXPECT_EQ(5, log.Count(std::string(strerror(EINVAL)) + "\n", 0));
    EXPECT_EQ(1, log.Count("mqHandle is NULL\n", 0));
}

TEST_F(MqTest, QuitWakesAnIdleLoop) {
    StartLoop();
    // Give the loop time to find the queue empty and go to sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Mq_QuitLoop(q_);
    loop_.join();
    EXPECT_TRUE(Events().empty());
}

MqHandle *s_signalQueue = nullptr;
void QuitOnSignal(int) { Mq_QuitLoop(s_signalQueue); }

// The daemon quits from its SIGINT handler, which may interrupt any thread,
// the loop thread included.
TEST_F(MqTest, QuitFromSignalHandlerEndsTheLoop) {
    s_signalQueue = q_;
    struct sigaction sa = {};
    struct sigaction old = {};
    sa.sa_handler = QuitOnSignal;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));

    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    pthread_t loopThread{};
    std::thread loop([&] {
        loopThread = pthread_self();
        started.store(true);
        Mq_MsgLoop(q_, OnTimer, OnMsg, OnReq);
        done.store(true);
    });
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(0, pthread_kill(loopThread, SIGUSR1));
    bool ended = WaitUntil([&] { return done.load(); }, std::chrono::seconds(5));
    if (!ended) Mq_QuitLoop(q_);  // do not hang the suite
    loop.join();
    EXPECT_TRUE(ended);
    sigaction(SIGUSR1, &old, nullptr);
    s_signalQueue = nullptr;
}

}  // namespace
