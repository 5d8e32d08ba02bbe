// Notify delivery: what a local consumer receives for motion on, motion off
// and tamper on, that its answer is read before the connection closes, that
// consumers which refuse, never answer the connect or never read fail
// within their bounds without holding up the others, and the queues per
// subscriber: every subscriber gets the changes in order with the time of
// the change, a dead one delays only itself, repeats never overtake a
// change, and a full queue still ends on the latest state.
#include "events/notify_delivery.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <mxml.h>

#include "events/event_clock.h"
#include "events/event_notify.h"
#include "events/subscription_list.h"
#include "runtime/async_task.h"
#include "runtime/manager_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/notify_consumer.h"

namespace {

const char kGuidPath[] = "onvif/events/3f2504e0-4f89-11d3-9a0c-0305e82c3301?x=1&y=2";

OnvifEventNode NodeFor(const NotifyConsumer &consumer, const char *path = "notify") {
    OnvifEventNode n;
    memset(&n, 0, sizeof n);
    strcpy(n.host, "127.0.0.1");
    strncpy(n.path, path, sizeof n.path - 1);
    n.port = consumer.Port();
    return n;
}

std::string HeaderValue(const std::string &head, const std::string &name) {
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

struct Expect {
    AlarmEvent event;
    std::vector<std::string> topics;
    std::vector<std::pair<std::string, std::string>> items;  // Name, Value
};

TEST(NotifyDelivery, ConsumerReceivesTopicOperationAndValues) {
    NotifyConsumer consumer;
    const Expect cases[] = {
        {{ALARM_EVENT_MOTION, 1},
         {"tns1:VideoSource/MotionAlarm", "tns1:RuleEngine/CellMotionDetector/Motion"},
         {{"State", "true"}, {"IsMotion", "true"}, {"VideoSourceToken", "VideoSource_1"}}},
        {{ALARM_EVENT_MOTION, 0},
         {"tns1:VideoSource/MotionAlarm", "tns1:RuleEngine/CellMotionDetector/Motion"},
         {{"State", "false"}, {"IsMotion", "false"}, {"Rule", "CellMotionDetector"}}},
        {{ALARM_EVENT_TAMPER, 1},
         {"tns1:RuleEngine/TamperDetector/Tamper"},
         {{"IsTamper", "true"}, {"TamperWindowIndex", "0"}}},
    };
    size_t n = 0;
    for (const Expect &c : cases) {
        SCOPED_TRACE(std::to_string(c.event.kind) + "/" + std::to_string(c.event.state));
        // A recorder's consumer path: a GUID and a query, kept whole.
        ASSERT_EQ(HttpRsp_PostMotionNotify(NodeFor(consumer, kGuidPath), c.event), 0);
        std::vector<NotifyMessage> got = consumer.WaitFor(++n, 5000);
        ASSERT_EQ(got.size(), n);
        const NotifyMessage &m = got.back();
        EXPECT_EQ(m.head.substr(0, m.head.find("\r\n")),
                  "POST /" + std::string(kGuidPath) + " HTTP/1.1");
        EXPECT_EQ(HeaderValue(m.head, "Host"), "127.0.0.1:" + std::to_string(consumer.Port()));
        EXPECT_EQ(HeaderValue(m.head, "Content-Length"), std::to_string(m.body.size()));
        EXPECT_EQ(HeaderValue(m.head, "SOAPAction"),
                  "\"http://docs.oasis-open.org/wsn/bw-2/NotificationConsumer/Notify\"");
        mxml_node_t *doc = mxmlLoadString(nullptr, m.body.c_str(), MXML_OPAQUE_CALLBACK);
        ASSERT_NE(doc, nullptr) << m.body;
        mxmlDelete(doc);
        std::vector<std::string> to = NotifyElementTexts(m.body, "wsa5:To");
        ASSERT_EQ(to.size(), 1u);
        EXPECT_EQ(to[0], "http://127.0.0.1:" + std::to_string(consumer.Port()) +
                             "/onvif/events/3f2504e0-4f89-11d3-9a0c-0305e82c3301?x=1&amp;y=2");
        EXPECT_EQ(NotifyElementTexts(m.body, "wsnt:Topic"), c.topics);
        for (const std::string &op : NotifyAttributeValues(m.body, "PropertyOperation"))
            EXPECT_EQ(op, "Changed");
        for (const std::string &t : NotifyAttributeValues(m.body, "UtcTime"))
            EXPECT_EQ(t.size(), 20u) << t;  // YYYY-MM-DDThh:mm:ssZ
        for (const auto &item : c.items)
            EXPECT_EQ(NotifyItemValue(m.body, item.first), item.second) << item.first;
    }
}

// The dead consumers come first in the list: the live one is still served
// at once, while the connect that is never answered runs into its bound.
TEST(NotifyDelivery, DeadConsumersFailWithinTheirBoundsAndBlockNobody) {
    NotifyConsumer refusing(NotifyConsumer::kRefuse);
    NotifyConsumer silent(NotifyConsumer::kNoAccept);
    NotifyConsumer live;
    std::vector<NotifyTarget> targets(4);
    targets[0].node = NodeFor(refusing);
    targets[1].node = NodeFor(silent);
    targets[2].node = NodeFor(live);
    strcpy(targets[2].node.host, "127.0.0.1");
    targets[3].node = NodeFor(live);
    strcpy(targets[3].node.host, "camera.local");  // not an IPv4 address
    for (NotifyTarget &t : targets)
        t.request = HttpRsp_NotifyRequest(t.node, {ALARM_EVENT_MOTION, 1}, "2024-01-01T00:00:00Z");

    const int connectMs = 2000;
    auto start = std::chrono::steady_clock::now();
    auto run =
        std::async(std::launch::async, [&] { return ConnectAndSend(&targets, connectMs, 1000); });
    // However slow the machine (sanitizers), the live consumer is served
    // while the unanswered connect still waits out its bound.
    EXPECT_EQ(live.WaitFor(1, connectMs + 5000).size(), 1u);
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the live consumer was served only after the unanswered connect ended";
    EXPECT_EQ(run.get(), 3);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(connectMs - 100));
    EXPECT_LT(took, std::chrono::milliseconds(connectMs + 5000));
    EXPECT_FALSE(targets[0].Delivered());
    EXPECT_FALSE(targets[1].Delivered());
    EXPECT_TRUE(targets[2].Delivered());
    EXPECT_FALSE(targets[3].Delivered());
}

// A consumer that accepts and never reads cannot hold the sender: a request
// larger than the socket buffers fails when the send bound runs out.
TEST(NotifyDelivery, ConsumerThatNeverReadsFailsAtTheSendBound) {
    NotifyConsumer sink(NotifyConsumer::kNeverRead);
    std::vector<NotifyTarget> targets(1);
    targets[0].node = NodeFor(sink);
    targets[0].request.assign(16u << 20, 'x');
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectAndSend(&targets, 1000, 300), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(targets[0].Delivered());
    EXPECT_EQ(sink.Accepted(), 1);
}

// The camera reads the consumer's answer before it closes: a listener that
// prints its status line and then the rest meets no reset (one killed by
// SIGPIPE would never see an alarm), and a 500 is told from a 200.
TEST(NotifyDelivery, TheAnswerIsReadBeforeTheConnectionCloses) {
    // A "100 Continue" before the answer is no answer of its own: it was
    // logged as "answered 100".
    const struct {
        int status;
        NotifyOutcome outcome;
        NotifyConsumer::Mode mode;
    } cases[] = {{200, NOTIFY_ANSWERED, NotifyConsumer::kAnswer},
                 {204, NOTIFY_ANSWERED, NotifyConsumer::kAnswer},
                 {500, NOTIFY_REFUSED, NotifyConsumer::kAnswer},
                 {200, NOTIFY_ANSWERED, NotifyConsumer::kContinueFirst},
                 {500, NOTIFY_REFUSED, NotifyConsumer::kContinueFirst}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.status) +
                     (c.mode == NotifyConsumer::kContinueFirst ? " after 100 Continue" : ""));
        NotifyConsumer consumer(c.mode, c.status);
        std::vector<NotifyTarget> targets(1);
        targets[0].node = NodeFor(consumer);
        targets[0].request =
            HttpRsp_NotifyRequest(targets[0].node, {ALARM_EVENT_MOTION, 1}, "2024-01-01T00:00:00Z");
        EXPECT_EQ(ConnectAndSend(&targets, 1000, 2000), 0);
        EXPECT_EQ(targets[0].outcome, c.outcome);
        EXPECT_EQ(targets[0].status, c.status);
        EXPECT_EQ(consumer.WaitFor(1, 2000).size(), 1u);
        EXPECT_EQ(consumer.AnswerFailures(), 0) << "the camera closed before the answer";
    }
    // Written whole, never answered: sent, within the answer bound.
    NotifyConsumer sink(NotifyConsumer::kNeverRead);
    std::vector<NotifyTarget> targets(1);
    targets[0].node = NodeFor(sink);
    targets[0].request =
        HttpRsp_NotifyRequest(targets[0].node, {ALARM_EVENT_MOTION, 1}, "2024-01-01T00:00:00Z");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectAndSend(&targets, 1000, 300), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(targets[0].outcome, NOTIFY_NO_ANSWER);
    EXPECT_TRUE(targets[0].Delivered());
}

// The answer's reading over interim answers: the final head decides its
// status and its end; one that has not come yet leaves it incomplete.
TEST(NotifyDelivery, InterimAnswersArePassedOver) {
    const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
    const struct {
        std::string text;
        int status;
        bool complete;
    } cases[] = {
        {cont, 100, false},
        {cont + "HTTP/1.1 2", 100, false},
        {cont + "HTTP/1.1 200 OK\r\n", 200, false},
        {cont + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, true},
        {cont + "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 500 Oops\r\n\r\n", 500,
         false},
        {cont + "HTTP/1.1 204 No Content\r\n\r\n", 204, true},
        {"HTTP/1.1 101 Switching Protocols\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 101, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const NotifyAnswer a = NotifyAnswer_Read(c.text.data(), c.text.size(), c.text.size());
        EXPECT_TRUE(a.statusLine);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.complete, c.complete);
    }
}

// The answer's end as its head tells it: a Content-Length body, a chunked
// body to its last chunk and trailer, no body for 204 and 304; anything
// else ends only when the consumer closes.
TEST(NotifyDelivery, AnAnswerEndsWhereItsHeadSaysItsBodyEnds) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const struct {
        std::string text;
        bool complete;
    } cases[] = {
        {ok + "Content-Length: 2\r\n\r\nok", true},
        {ok + "Content-Length: 2\r\n\r\no", false},
        {"HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n", true},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", true},
        {ok + "Content-Type: text/plain\r\n\r\nok", false},
        {chunked + "2\r\nok\r\n0\r\n\r\n", true},
        {chunked + "0\r\n\r\n", true},
        {chunked + "2;n=1\r\nok\r\nA\r\n0123456789\r\n0\r\nX-Done: 1\r\n\r\n", true},
        {chunked + "2\r\nok\r\n0\r\nX-Done: 1\r\n", false},  // the trailer has not ended
        {chunked + "2\r\nok\r\n0\r\n", false},
        {chunked + "5\r\nok", false},
        {chunked + "2\r\nokay\r\n0\r\n\r\n", false},  // longer than its size: no end to tell
        {chunked + "zz\r\n\r\n", false},
        {chunked + "fffffffffffffffffffffff\r\n0\r\n\r\n", false},
        {ok + "transfer-encoding: gzip, chunked \r\n\r\n0\r\n\r\n", true},
        {ok + "Transfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n0\r\n\r\n", true},
        {ok + "Transfer-Encoding: gzip\r\nContent-Length: 0\r\n\r\n", false},
        {ok + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const NotifyAnswer a = NotifyAnswer_Read(c.text.data(), c.text.size(), c.text.size());
        EXPECT_EQ(a.complete, c.complete);
        EXPECT_NE(a.status, 0);
    }
}

// A consumer that keeps the connection after its answer does not hold the
// camera for the answer bound once the answer has ended (a chunked one
// used to wait out the bound on every Notify). One whose answer shows no
// end is cut at the bound and counts as answered.
TEST(NotifyDelivery, AKeepAliveAnswerEndsTheNotifyAtItsEnd) {
    const int boundMs = 20000;
    const struct {
        NotifyConsumer::Mode mode;
        int status;
    } cases[] = {{NotifyConsumer::kKeepAlive, 200},
                 {NotifyConsumer::kKeepAlive, 204},
                 {NotifyConsumer::kKeepAliveChunked, 200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.status));
        NotifyConsumer consumer(c.mode, c.status);
        std::vector<NotifyTarget> targets(1);
        targets[0].node = NodeFor(consumer);
        targets[0].request =
            HttpRsp_NotifyRequest(targets[0].node, {ALARM_EVENT_MOTION, 1}, "2024-01-01T00:00:00Z");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ConnectAndSend(&targets, 1000, boundMs), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(boundMs / 2))
            << "the Notify waited for the answer bound";
        EXPECT_EQ(targets[0].outcome, NOTIFY_ANSWERED);
        EXPECT_EQ(targets[0].status, c.status);
        EXPECT_EQ(consumer.AnswerFailures(), 0);
    }
    NotifyConsumer open(NotifyConsumer::kKeepAliveOpen);
    std::vector<NotifyTarget> targets(1);
    targets[0].node = NodeFor(open);
    targets[0].request =
        HttpRsp_NotifyRequest(targets[0].node, {ALARM_EVENT_MOTION, 1}, "2024-01-01T00:00:00Z");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectAndSend(&targets, 1000, 300), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(targets[0].outcome, NOTIFY_ANSWERED);
    EXPECT_EQ(open.AnswerFailures(), 0);
}

// Messages of one Notify body: the Data item's value and the UtcTime.
struct Received {
    std::string kind;  // "motion" or "tamper"
    std::string value;
    std::string time;
};

std::vector<Received> Decode(const std::vector<NotifyMessage> &messages) {
    std::vector<Received> out;
    for (const NotifyMessage &m : messages) {
        std::vector<std::string> times = NotifyAttributeValues(m.body, "UtcTime");
        std::string tamper = NotifyItemValue(m.body, "IsTamper");
        if (!tamper.empty())
            out.push_back({"tamper", tamper, times.empty() ? "" : times[0]});
        else
            out.push_back(
                {"motion", NotifyItemValue(m.body, "State"), times.empty() ? "" : times[0]});
    }
    return out;
}

std::vector<std::string> ValuesOf(const std::vector<Received> &got, const std::string &kind) {
    std::vector<std::string> out;
    for (const Received &r : got)
        if (r.kind == kind) out.push_back(r.value);
    return out;
}

std::atomic<time_t> g_wall{1900000000};
time_t FakeWall() { return g_wall.load(); }

void RunDelivery(uint32_t id, void * /*payload*/, int /*len*/) {
    if (id == ONVIF_TASK_SEND_EVENT) NotifyDelivery_Run(1500, 1000);
}

// The queues as the daemon runs them: the subscription list, the alarm
// cache's queueing (OnvifEvent_SendEvent) and task 5 on an async runner.
class NotifyQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        static AsyncTaskRunner *runner = nullptr;  // lives for the test program
        if (!runner) {
            ASSERT_EQ(Utils_AsyncTaskInit(&runner, RunDelivery), 0);
        }
        runner_ = runner;
        OnvifMain_SetHandles(OnvifMain_Queue(), runner_);
        EventClock_SetWallForTest(FakeWall);
        ASSERT_EQ(OnvifEvent_ListCreate(8), 0);
        NotifyDelivery_Open();
    }
    void TearDown() override {
        NotifyDelivery_Close();
        OnvifEvent_ListDestroy();
        EventClock_SetWallForTest(nullptr);
        OnvifMain_SetHandles(OnvifMain_Queue(), nullptr);
    }
    OnvifEventNode Subscribe(const NotifyConsumer &consumer) {
        OnvifEventNode added;
        EXPECT_EQ(OnvifEvent_AddNode(NodeFor(consumer), true, &added), EVENT_NODE_ADDED);
        return added;
    }
    static bool WaitUntil(const std::function<bool()> &done, int ms) {
        for (int i = 0; i < ms / 10 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
    AsyncTaskRunner *runner_ = nullptr;
};

// Motion flapping at 5 Hz with a subscriber that never answers its connect
// listed first: the live one gets every change at once, in order, each
// stamped with the second it happened, and ends on the camera's state; the
// dead one is removed once its connect runs out.
TEST_F(NotifyQueueTest, EverySubscriberGetsTheChangesInOrderAndADeadOneDelaysOnlyItself) {
    NotifyConsumer dead(NotifyConsumer::kNoAccept);
    NotifyConsumer live;
    Subscribe(dead);
    Subscribe(live);
    LogCapture log;
    const time_t base = g_wall.load();
    struct Change {
        AlarmEvent event;
        time_t at;
    };
    std::vector<Change> changes;
    for (int i = 0; i < 12; ++i) {
        changes.push_back({{ALARM_EVENT_MOTION, i % 2 == 0 ? 1 : 0}, base + i});
        if (i == 4) changes.push_back({{ALARM_EVENT_TAMPER, 1}, base + i});
        if (i == 5) changes.push_back({{ALARM_EVENT_TAMPER, 0}, base + i});
    }
    const std::string removed =
        "notify send to 127.0.0.1 " + std::to_string(dead.Port()) + " failed, remove node\n";
    for (size_t i = 0; i < changes.size(); ++i) {
        g_wall = changes[i].at;
        OnvifEvent_SendEvent(&changes[i].event);
        if (i == 0) {
            // However slow the machine (sanitizers), the live one's first
            // Notify comes while the dead one's connect still waits out its
            // bound, that is before its removal is logged.
            EXPECT_EQ(live.WaitFor(1, 5000).size(), 1u);
            EXPECT_EQ(log.Count(removed), 0) << "the dead subscriber held up the live one";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::vector<Received> got = Decode(live.WaitFor(changes.size(), 5000));
    ASSERT_EQ(got.size(), changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, changes[i].event.kind == ALARM_EVENT_MOTION ? "motion" : "tamper");
        EXPECT_EQ(got[i].value, changes[i].event.state ? "true" : "false");
        EXPECT_EQ(got[i].time, EventClock_UtcText(changes[i].at));
    }
    EXPECT_EQ(live.AnswerFailures(), 0);
    ASSERT_TRUE(WaitUntil([] { return NotifyDelivery_Backlog() == 0; }, 5000));
    EXPECT_EQ(log.Count(removed), 1);
    std::vector<OnvifEventNode> left = OnvifEvent_PushSubscribers();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].port, live.Port());
}

// An Unsubscribe (the record leaves the list) ends the Notify messages that
// waited for that subscriber: only the one on its way still goes. A slow
// consumer got every queued change after it had unsubscribed.
TEST_F(NotifyQueueTest, AnUnsubscribedSubscriberGetsNothingOfWhatWaited) {
    NotifyConsumer slow(NotifyConsumer::kNeverRead);  // each Notify waits out 1 s
    const OnvifEventNode node = Subscribe(slow);
    for (int i = 0; i < 4; ++i) {
        AlarmEvent change{ALARM_EVENT_MOTION, i % 2 == 0 ? 1 : 0};
        OnvifEvent_SendEvent(&change);
    }
    ASSERT_TRUE(WaitUntil([&] { return slow.Accepted() == 1; }, 3000));
    ASSERT_EQ(OnvifEvent_RemoveBySerial(node.serial), 0);
    ASSERT_TRUE(WaitUntil([] { return NotifyDelivery_Backlog() == 0; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(slow.Accepted(), 1);
}

// A consumer answering 500 still has its Notify and its subscription; the
// answer is logged once per subscriber, not once per Notify.
TEST_F(NotifyQueueTest, AnAnswerOtherThan2xxIsLoggedOncePerSubscriber) {
    NotifyConsumer failing(NotifyConsumer::kAnswer, 500);
    NotifyConsumer fine;
    Subscribe(failing);
    Subscribe(fine);
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        AlarmEvent event{ALARM_EVENT_MOTION, i % 2 == 0 ? 1 : 0};
        OnvifEvent_SendEvent(&event);
    }
    EXPECT_EQ(failing.WaitFor(3, 5000).size(), 3u);
    EXPECT_EQ(fine.WaitFor(3, 5000).size(), 3u);
    ASSERT_TRUE(WaitUntil([] { return NotifyDelivery_Backlog() == 0; }, 5000));
    EXPECT_EQ(log.CountContaining("answered"), 1);
    EXPECT_EQ(log.Count("notify to 127.0.0.1 " + std::to_string(failing.Port()) +
                        " answered 500 (logged once per subscriber)\n"),
              1);
    EXPECT_EQ(log.CountContaining("remove node"), 0);
    EXPECT_EQ(OnvifEvent_PushSubscribers().size(), 2u);
}

// Without a delivery task the messages wait: a repeat from a cache copy
// older than a queued change is dropped, one for a subscriber that has a
// Notify of that kind waiting is not needed, and a queue that overflows
// drops changes in pairs, so what is delivered still alternates and ends on
// the latest state.
TEST_F(NotifyQueueTest, RepeatsNeverOvertakeAChangeAndAFullQueueEndsOnTheLatestState) {
    NotifyConsumer live;
    Subscribe(live);
    uint64_t next = 0;
    const std::vector<OnvifEventNode> subscribers = OnvifEvent_PushSubscribers(&next);
    OnvifMain_SetHandles(OnvifMain_Queue(), nullptr);  // no task: nothing is sent yet
    const time_t now = g_wall.load();

    const uint64_t before = NotifyDelivery_Changes(ALARM_EVENT_MOTION);
    AlarmEvent on{ALARM_EVENT_MOTION, 1};
    OnvifEvent_SendEvent(&on);
    EXPECT_EQ(NotifyDelivery_Backlog(), 1u);
    NotifyDelivery_Repeat(subscribers, next, on, now, before);  // the copy predates the change
    EXPECT_EQ(NotifyDelivery_Backlog(), 1u);
    NotifyDelivery_Repeat(subscribers, next, on, now, NotifyDelivery_Changes(ALARM_EVENT_MOTION));
    EXPECT_EQ(NotifyDelivery_Backlog(), 1u);  // a motion Notify waits already
    NotifyDelivery_Repeat(subscribers, next, {ALARM_EVENT_TAMPER, 1}, now,
                          NotifyDelivery_Changes(ALARM_EVENT_TAMPER));
    EXPECT_EQ(NotifyDelivery_Backlog(), 2u);

    for (int i = 1; i <= 41; ++i) {
        AlarmEvent change{ALARM_EVENT_MOTION, i % 2 == 0 ? 1 : 0};
        OnvifEvent_SendEvent(&change);
    }
    const size_t backlog = NotifyDelivery_Backlog();
    EXPECT_LE(backlog, NOTIFY_QUEUE_MAX);
    EXPECT_GE(backlog, NOTIFY_QUEUE_MAX - 1);
    NotifyDelivery_Run(1000, 1000);
    EXPECT_EQ(NotifyDelivery_Backlog(), 0u);
    const std::vector<Received> got = Decode(live.WaitFor(backlog, 5000));
    ASSERT_EQ(got.size(), backlog);
    EXPECT_EQ(ValuesOf(got, "tamper"), std::vector<std::string>{"true"});
    const std::vector<std::string> motion = ValuesOf(got, "motion");
    for (size_t i = 1; i < motion.size(); ++i) EXPECT_NE(motion[i], motion[i - 1]) << i;
    EXPECT_EQ(motion.back(), "false");
}

// A subscriber that subscribes while the periodic pass or a change holds an
// older copy of the list keeps its queue and gets what is queued after it:
// the repeat (or change) from that copy dropped the newcomer's queue with
// the tamper change queued for it.
TEST_F(NotifyQueueTest, ASubscriberNewerThanACopyOfTheListKeepsItsQueue) {
    NotifyConsumer first;
    NotifyConsumer second;
    Subscribe(first);
    OnvifMain_SetHandles(OnvifMain_Queue(), nullptr);  // no task: nothing is sent yet
    uint64_t staleNext = 0;
    const std::vector<OnvifEventNode> stale = OnvifEvent_PushSubscribers(&staleNext);
    const uint64_t motionChanges = NotifyDelivery_Changes(ALARM_EVENT_MOTION);
    Subscribe(second);
    AlarmEvent tamper{ALARM_EVENT_TAMPER, 1};
    OnvifEvent_SendEvent(&tamper);  // with a fresh copy: both subscribers
    ASSERT_EQ(NotifyDelivery_Backlog(), 2u);
    NotifyDelivery_Repeat(stale, staleNext, {ALARM_EVENT_MOTION, 1}, g_wall.load(), motionChanges);
    EXPECT_EQ(NotifyDelivery_Backlog(), 4u);
    NotifyDelivery_Queue(stale, staleNext, {ALARM_EVENT_MOTION, 0}, g_wall.load());
    EXPECT_EQ(NotifyDelivery_Backlog(), 6u);
    NotifyDelivery_Run(1000, 1000);
    for (NotifyConsumer *consumer : {&first, &second}) {
        const std::vector<Received> got = Decode(consumer->WaitFor(3, 5000));
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(ValuesOf(got, "tamper"), std::vector<std::string>{"true"});
        EXPECT_EQ(ValuesOf(got, "motion"), (std::vector<std::string>{"true", "false"}));
    }
}

// No socket for a Notify (descriptors or memory used up) is the camera's
// shortage, not the consumer's: the subscriber keeps its subscription and
// its queue, the shortage is logged once, and once sockets are back the
// next change or the periodic pass sends what waited, in order. The
// subscriber was removed as unreachable with all it had waiting.
TEST_F(NotifyQueueTest, ASocketShortageKeepsTheSubscriberAndItsQueue) {
    NotifyConsumer live;
    Subscribe(live);
    LogCapture log;
    const std::string shortage =
        "notify to 127.0.0.1 " + std::to_string(live.Port()) + ": no socket (";
    size_t sent = 0;
    int episode = 0;
    for (int err : {EMFILE, ENFILE, ENOBUFS, ENOMEM, EADDRNOTAVAIL}) {
        SCOPED_TRACE(strerror(err));
        NotifyDelivery_FailSocketsForTest(err);
        for (int state : {1, 0}) {
            AlarmEvent change{ALARM_EVENT_MOTION, state};
            OnvifEvent_SendEvent(&change);
        }
        ++episode;
        ASSERT_TRUE(WaitUntil([&] { return log.CountContaining(shortage) == episode; }, 5000));
        ASSERT_TRUE(WaitUntil([] { return NotifyDelivery_Backlog() == 2; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(log.CountContaining(shortage), episode) << "logged once per shortage";
        EXPECT_EQ(NotifyDelivery_Backlog(), 2u);
        EXPECT_EQ(OnvifEvent_PushSubscribers().size(), 1u);
        EXPECT_EQ(log.CountContaining("remove node"), 0);
        EXPECT_EQ(live.Count(), sent);
        NotifyDelivery_FailSocketsForTest(0);
        std::vector<std::string> expect{"true", "false"};
        if (episode % 2 == 1) {
            EXPECT_EQ(OnvifMgr_EventNotify(), 0);  // the periodic pass
        } else {
            AlarmEvent next{ALARM_EVENT_MOTION, 1};
            OnvifEvent_SendEvent(&next);
            expect.push_back("true");
        }
        const std::vector<NotifyMessage> got = live.WaitFor(sent + expect.size(), 5000);
        ASSERT_EQ(got.size(), sent + expect.size());
        EXPECT_EQ(ValuesOf(Decode({got.begin() + static_cast<std::ptrdiff_t>(sent), got.end()}),
                           "motion"),
                  expect);
        sent = got.size();
        ASSERT_TRUE(WaitUntil([] { return NotifyDelivery_Backlog() == 0; }, 5000));
    }
    EXPECT_EQ(log.CountContaining(shortage), episode);
}

// A keep-alive consumer whose answer shows no end holds each Notify until
// the answer bound; that is logged once per subscriber, and the subscriber
// gets everything.
TEST_F(NotifyQueueTest, AnAnswerWithoutAnEndIsCutAtTheBoundAndLoggedOnce) {
    NotifyConsumer open(NotifyConsumer::kKeepAliveOpen);
    Subscribe(open);
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        AlarmEvent event{ALARM_EVENT_MOTION, i % 2 == 0 ? 1 : 0};
        OnvifEvent_SendEvent(&event);
    }
    EXPECT_EQ(open.WaitFor(2, 8000).size(), 2u);
    ASSERT_TRUE(WaitUntil([] { return NotifyDelivery_Backlog() == 0; }, 8000));
    EXPECT_EQ(log.Count("notify to 127.0.0.1 " + std::to_string(open.Port()) +
                        ": answer without an end, cut (logged once per subscriber)\n"),
              1);
    EXPECT_EQ(log.CountContaining("answered"), 0);
    EXPECT_EQ(OnvifEvent_PushSubscribers().size(), 1u);
}

}  // namespace
