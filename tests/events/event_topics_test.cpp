// The topic description against what the camera sends: every message of a
// pull answer and of a Notify is on a topic GetEventProperties lists, with
// exactly the Source and Data items listed for it (recorders build their
// rules from the description and filter messages by it).
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/event_templates.h"
#include "events/notify_delivery.h"
#include "events/pull_point.h"
#include "events/subscriptions.h"
#include "soap/envelope.h"
#include "tests/support/soap_client.h"

namespace {

struct Items {
    std::set<std::string> source, data;
    bool operator==(const Items &o) const { return source == o.source && data == o.data; }
};
std::ostream &operator<<(std::ostream &os, const Items &items) {
    os << "source {";
    for (const std::string &s : items.source) os << " " << s;
    os << " } data {";
    for (const std::string &s : items.data) os << " " << s;
    return os << " }";
}

const char *Name(mxml_node_t *node) {
    return node && mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
}

// The Name attributes of the `item` elements below the child `part` of `top`.
std::set<std::string> ItemNames(mxml_node_t *top, const char *part, const char *item) {
    std::set<std::string> names;
    mxml_node_t *block = mxmlFindElement(top, top, part, nullptr, nullptr, MXML_DESCEND);
    for (mxml_node_t *n = mxmlFindElement(block, block, item, nullptr, nullptr, MXML_DESCEND); n;
         n = mxmlFindElement(n, block, item, nullptr, nullptr, MXML_DESCEND)) {
        const char *name = mxmlElementGetAttr(n, "Name");
        names.insert(name ? name : "");
    }
    return names;
}

// Topic path ("tns1:RuleEngine/TamperDetector/Tamper") -> its items, for
// every element of the topic set marked as a topic.
std::map<std::string, Items> ListedTopics(mxml_node_t *tree) {
    std::map<std::string, Items> topics;
    mxml_node_t *set =
        mxmlFindElement(tree, tree, "wstop:TopicSet", nullptr, nullptr, MXML_DESCEND);
    EXPECT_NE(set, nullptr);
    for (mxml_node_t *n = mxmlWalkNext(set, set, MXML_DESCEND); n;
         n = mxmlWalkNext(n, set, MXML_DESCEND)) {
        const char *mark = Name(n) ? mxmlElementGetAttr(n, "wstop:topic") : nullptr;
        if (!mark || strcmp(mark, "true") != 0) continue;
        std::string path;
        for (mxml_node_t *up = n; up != set; up = mxmlGetParent(up))
            path = std::string(Name(up)) + (path.empty() ? "" : "/") + path;
        mxml_node_t *description =
            mxmlFindElement(n, n, "tt:MessageDescription", nullptr, nullptr, MXML_DESCEND_FIRST);
        EXPECT_NE(description, nullptr) << path;
        topics[path] = {ItemNames(description, "tt:Source", "tt:SimpleItemDescription"),
                        ItemNames(description, "tt:Data", "tt:SimpleItemDescription")};
    }
    return topics;
}

// Topic -> items of every notification message in `tree`.
std::map<std::string, Items> SentTopics(mxml_node_t *tree) {
    std::map<std::string, Items> sent;
    for (mxml_node_t *m = mxmlFindElement(tree, tree, "wsnt:NotificationMessage", nullptr, nullptr,
                                          MXML_DESCEND);
         m;
         m = mxmlFindElement(m, tree, "wsnt:NotificationMessage", nullptr, nullptr, MXML_DESCEND)) {
        std::vector<std::string> topic = XmlElementTexts(m, "wsnt:Topic");
        EXPECT_EQ(topic.size(), 1u);
        if (topic.empty()) continue;
        mxml_node_t *message = mxmlFindElement(m, m, "tt:Message", nullptr, nullptr, MXML_DESCEND);
        sent[topic[0]] = {ItemNames(message, "tt:Source", "tt:SimpleItem"),
                          ItemNames(message, "tt:Data", "tt:SimpleItem")};
    }
    return sent;
}

TEST(EventTopics, EverySentMessageIsOnAListedTopicWithItsItems) {
    std::string props;
    HttpRsp_GetEventProperties(&props);
    SoapReply listed(props);
    const std::map<std::string, Items> topics = ListedTopics(listed.Tree());

    // Everything the camera sends: a pull answer with motion and tamper
    // active, and the Notify of each alarm kind.
    PullPlan plan = PullMessages_Plan(PullState{}, PULL_ALARM_MOTION | PULL_ALARM_TAMPER,
                                      PULL_ALARM_MOTION | PULL_ALARM_TAMPER);
    std::string pulled;
    HttpRsp_PullMessage(&pulled, plan, 1900000000);
    std::vector<std::string> bodies = {SoapReplyBody(pulled)};
    OnvifEventNode node{};
    snprintf(node.host, sizeof node.host, "192.168.1.20");
    node.port = 80;
    for (AlarmEventKind kind : {ALARM_EVENT_MOTION, ALARM_EVENT_TAMPER}) {
        std::string request = HttpRsp_NotifyRequest(node, {kind, 1}, "2030-03-17T17:46:40Z");
        bodies.push_back(request.substr(request.find("\r\n\r\n") + 4));
    }

    std::set<std::string> used;
    for (const std::string &body : bodies) {
        mxml_node_t *tree = mxmlLoadString(nullptr, body.c_str(), MXML_OPAQUE_CALLBACK);
        ASSERT_NE(tree, nullptr) << body;
        const std::map<std::string, Items> sent = SentTopics(tree);
        mxmlDelete(tree);
        EXPECT_FALSE(sent.empty()) << body;
        for (const auto &[topic, items] : sent) {
            SCOPED_TRACE(topic);
            auto it = topics.find(topic);
            ASSERT_NE(it, topics.end()) << "sent on a topic the description does not list";
            EXPECT_EQ(it->second, items);
            used.insert(topic);
        }
    }
    EXPECT_EQ(used, (std::set<std::string>{"tns1:VideoSource/MotionAlarm",
                                           "tns1:RuleEngine/CellMotionDetector/Motion",
                                           "tns1:RuleEngine/TamperDetector/Tamper"}));
    // Listed beside them, never sent by this camera: the product line's
    // digital input and relay topics.
    std::set<std::string> unused;
    for (const auto &entry : topics)
        if (!used.count(entry.first)) unused.insert(entry.first);
    EXPECT_EQ(unused, (std::set<std::string>{"tns1:Device/Trigger/DigitalInput",
                                             "tns1:Device/Trigger/Relay"}));
}

}  // namespace
