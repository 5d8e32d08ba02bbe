// Notify delivery: what a local consumer receives for motion on, motion off
// and tamper on, and that consumers which refuse, never answer the connect
// or never read fail within their bounds without holding up the others.
#include "events/notify_delivery.h"

#include <string.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mxml.h>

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
    EXPECT_FALSE(targets[0].delivered);
    EXPECT_FALSE(targets[1].delivered);
    EXPECT_TRUE(targets[2].delivered);
    EXPECT_FALSE(targets[3].delivered);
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
    EXPECT_FALSE(targets[0].delivered);
    EXPECT_EQ(sink.Accepted(), 1);
}

}  // namespace
