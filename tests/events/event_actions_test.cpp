// The event service's handlers against an in-memory camera and a main loop
// that serves the alarm status cache: the consumer address a Subscribe
// names, ids with the top bit set, the pull point's answers from its state,
// a pull point swept on an injected clock, and the pause of PullMessages.
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/alarm_cache.h"
#include "events/event_clock.h"
#include "events/pull_point.h"
#include "events/subscription_list.h"
#include "events/subscriptions.h"
#include "services/handler_table.h"
#include "tests/support/fake_camera.h"
#include "tests/support/log_capture.h"
#include "tests/support/main_loop.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

std::atomic<uint64_t> g_now{5000000};
uint64_t FakeNow() { return g_now.load(); }
time_t FakeWall() { return 1900000000; }  // 2030-03-17T17:46:40Z

const char kWsnt[] = " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\"";
const char kWsa[] = " xmlns:wsa=\"http://www.w3.org/2005/08/addressing\"";

AlarmStatus Source(const char *name, int status) {
    AlarmStatus s;
    memset(&s, 0, sizeof s);
    strncpy(s.AlarmName, name, sizeof s.AlarmName - 1);
    s.Status = status;
    return s;
}

class EventActionsTest : public ::testing::Test {
protected:
    EventActionsTest() : loop_(HandleReqAppData) {}
    void SetUp() override {
        cam_.Set("/Webserver/Port", R"({"httpPort":8080,"httpsPort":443})");
        EventClock_SetMonotonic(FakeNow);
        EventClock_SetWall(FakeWall);
        AlarmCache_Clear();
        ASSERT_EQ(OnvifEvent_ListCreate(8), 0);
    }
    void TearDown() override {
        OnvifEvent_ListDestroy();
        AlarmCache_Clear();
        EventClock_SetWall(nullptr);
        EventClock_SetMonotonic(nullptr);
    }
    void Cache(std::vector<AlarmStatus> records) {
        AlarmCache_Update(records.data(), static_cast<int32_t>(records.size()), nullptr, nullptr);
    }
    // Runs `handler` on `body` as a request to `url`.
    std::string Run(int (*handler)(std::string *, XmlDetail *, const char *),
                    const std::string &body, const std::string &url = "/onvif/Events") {
        ParsedRequest req(body, "192.168.1.64");
        EXPECT_GE(req.id(), 0) << body;
        HttpRequest http = *req.detail()->request;
        http.url = url.c_str();
        http.urlLen = static_cast<int32_t>(url.size());
        req.detail()->request = &http;
        return RunHandler(handler, &req);
    }
    std::string Pull(const std::string &url) {
        return Run(OnvifAction_PullMessages,
                   "<tev:PullMessages><tev:Timeout>PT1S</tev:Timeout><tev:MessageLimit>9</"
                   "tev:MessageLimit>"
                   "</tev:PullMessages>",
                   url);
    }
    FakeCamera cam_;
    TestMainLoop loop_;
};

TEST_F(EventActionsTest, SubscribeTakesTheFirstConsumerAddressWithText) {
    struct {
        const char *address;  // inside the ConsumerReference
        const char *host;
        int port;
        const char *path;
    } cases[] = {
        {"<wsa:Address>http://192.168.1.20/events</wsa:Address>", "192.168.1.20", 80, "events"},
        {"<wsa:Address>http://192.168.1.20:8080/a/b</wsa:Address>", "192.168.1.20", 8080, "a/b"},
        {"<wsa:Address/><wsa:Address>\n  http://10.1.2.3:81/x\n  </wsa:Address>", "10.1.2.3", 81,
         "x"},
        {"<wsa:Address>http://10.1.2.3/onvif/3f2504e0-4f89-11d3-9a0c-0305e82c3301?a=1&amp;b=2"
         "</wsa:Address>",
         "10.1.2.3", 80, "onvif/3f2504e0-4f89-11d3-9a0c-0305e82c3301?a=1&b=2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        OnvifEvent_ListDestroy();
        ASSERT_EQ(OnvifEvent_ListCreate(8), 0);
        std::string reply =
            Run(OnvifAction_Subscribe, std::string("<wsnt:Subscribe") + kWsnt + kWsa +
                                           "><wsnt:ConsumerReference>" + c.address +
                                           "</wsnt:ConsumerReference></wsnt:Subscribe>");
        SoapReply r(reply);
        std::vector<OnvifEventNode> push = OnvifEvent_PushSubscribers();
        ASSERT_EQ(push.size(), 1u);
        EXPECT_STREQ(push[0].host, c.host);
        EXPECT_EQ(push[0].port, c.port);
        EXPECT_STREQ(push[0].path, c.path);
        EXPECT_EQ(r.First("wsa5:Address"),
                  "http://192.168.1.64:8080/onvif/Events/Subscription_"
                  "2030-03-17T17:46:40Z_" +
                      std::to_string(push[0].id));
        EXPECT_EQ(r.First("wsnt:CurrentTime"), "2030-03-17T17:46:40Z");
        EXPECT_EQ(r.First("wsnt:TerminationTime"), "2030-03-17T17:48:40Z");
    }
}

TEST_F(EventActionsTest, IdsWithTheTopBitSetAreFoundAgain) {
    OnvifEventNode node;
    memset(&node, 0, sizeof node);
    node.isPullPoint = 1;
    node.id = 0x80000001u;
    ASSERT_EQ(OnvifEvent_AddNode(node, false, nullptr), EVENT_NODE_ADDED);
    Cache({Source("Motion", 0)});
    const std::string url = "/onvif/Events/PullPoint_2030-03-17T17:46:40Z_2147483649";
    LogCapture log;
    std::string renewed = Run(OnvifAction_Renew,
                              std::string("<wsnt:Renew") + kWsnt +
                                  "><wsnt:TerminationTime>PT60S"
                                  "</wsnt:TerminationTime></wsnt:Renew>",
                              url);
    EXPECT_EQ(renewed.rfind("HTTP/1.1 200", 0), 0u) << renewed;
    SoapReply(Pull(url));
    EXPECT_EQ(log.CountContaining("not find subNode"), 0);
    EXPECT_EQ(OnvifEvent_Count(), 1);
    Run(OnvifAction_Unsubscribe, std::string("<wsnt:Unsubscribe") + kWsnt + "/>", url);
    EXPECT_EQ(OnvifEvent_Count(), 0);
}

// A Renew that finds no subscription tells the recorder to subscribe again
// (a fault it cannot answer with its credentials), whatever names the id.
TEST_F(EventActionsTest, RenewOfAnUnknownSubscriptionIsAResourceUnknownFault) {
    const std::string renew = std::string("<wsnt:Renew") + kWsnt +
                              "><wsnt:TerminationTime>PT60S</wsnt:TerminationTime></wsnt:Renew>";
    std::string subscribed = Run(OnvifAction_Subscribe,
                                 std::string("<wsnt:Subscribe") + kWsnt + kWsa +
                                     "><wsnt:ConsumerReference><wsa:Address>http://192.168.1.20/ev"
                                     "</wsa:Address></wsnt:ConsumerReference></wsnt:Subscribe>");
    std::string gone;
    {
        SoapReply r(subscribed);
        const std::string address = r.First("wsa5:Address");
        gone = address.substr(address.find("/onvif/"));
    }
    ASSERT_EQ(Run(OnvifAction_Renew, renew, gone).rfind("HTTP/1.1 200", 0), 0u);
    Run(OnvifAction_Unsubscribe, std::string("<wsnt:Unsubscribe") + kWsnt + "/>", gone);
    ASSERT_EQ(OnvifEvent_Count(), 0);

    struct {
        const char *name;
        std::string url;
    } cases[] = {
        {"unknown id", "/onvif/Events/Subscription_2030-03-17T17:46:40Z_4242"},
        {"id after Unsubscribe", gone},
        {"no id", "/onvif/Events"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = Run(OnvifAction_Renew, renew, c.url);
        EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender wsrf-rw:ResourceUnknownFault");
        EXPECT_NE(reply.find("xmlns:wsrf-rw=\"http://docs.oasis-open.org/wsrf/rw-2\""),
                  std::string::npos)
            << reply;
        EXPECT_EQ(reply.find("WWW-Authenticate"), std::string::npos) << reply;
    }
}

TEST_F(EventActionsTest, SweptPullPointIsAnsweredLikeANewOneAndLeavesNoRecord) {
    std::string created =
        Run(OnvifAction_CreatePullPointSubscription, "<tev:CreatePullPointSubscription/>");
    std::string path;
    {
        SoapReply r(created);
        std::string address = r.First("wsa5:Address");
        path = address.substr(address.find("/onvif/"));
    }
    const std::string id = path.substr(path.rfind('_') + 1);
    Cache({Source("Motion", 1), Source("Vhide", 0)});
    g_now += 150000;
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 0);
    g_now += 10001;  // 160 s after the last poll: the next sweep is due
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 1);

    LogCapture log;
    for (int poll = 0; poll < 2; ++poll) {
        SCOPED_TRACE(poll);
        std::string pulled = Pull(path);
        // Answered like a new pull point, every time: motion "Initialized".
        SoapReply r(pulled);
        EXPECT_EQ(r.First("tev:CurrentTime"), "2030-03-17T17:46:40Z");
        EXPECT_EQ(r.First("tev:TerminationTime"), "2030-03-17T17:48:40Z");
        EXPECT_NE(pulled.find("PropertyOperation=\"Initialized\""), std::string::npos) << pulled;
    }
    EXPECT_EQ(log.Count("not find subNode " + id + "\n"), 2);
    EXPECT_EQ(OnvifEvent_Count(), 0);
    EXPECT_NE(OnvifEvent_Renew(0, nullptr), 0);
}

// Polls need no credentials: however many unknown pull points are polled
// (id 0, or no id at all, among them), every place stays free for the
// recorders' subscriptions.
TEST_F(EventActionsTest, UnknownPullPointsTakeNoPlaceOfSubscriptions) {
    Cache({Source("Motion", 0), Source("Vhide", 0)});
    for (int i = 0; i < 20; ++i) Pull("/onvif/Events/PullPoint_x_" + std::to_string(1000 + i));
    for (const char *url : {"/onvif/Events/PullPoint_0", "/onvif/Events"}) Pull(url);
    EXPECT_EQ(OnvifEvent_Count(), 0);
    for (int i = 0; i < 8; ++i) {
        std::string created =
            Run(OnvifAction_CreatePullPointSubscription, "<tev:CreatePullPointSubscription/>");
        EXPECT_EQ(created.rfind("HTTP/1.1 200", 0), 0u) << i << created;
    }
    EXPECT_EQ(OnvifEvent_Count(), 8);
}

TEST_F(EventActionsTest, AnEmptyOrUnavailableCacheAnswersWithoutMessages) {
    LogCapture log;
    std::string pulled = Pull("/onvif/Events/PullPoint_x_5");
    EXPECT_EQ(log.Count("ret 0 cnt 0\n"), 1);
    EXPECT_EQ(pulled.find("NotificationMessage"), std::string::npos);
    Cache({Source("Hide", 1), Source("Other", 1)});
    pulled = Pull("/onvif/Events/PullPoint_x_0");
    SoapReply r(pulled);
    EXPECT_EQ(pulled.find("NotificationMessage"), std::string::npos) << pulled;
}

struct PlanCase {
    const char *what;
    int32_t state;
    int active, present;
    bool messages;
    const char *motionOp;  // null: no motion fragment
    const char *tamperOp;  // null: no tamper fragment
    int32_t newState;
};

TEST(PullPlan, FollowsThePullPointState) {
    const int M = PULL_ALARM_MOTION, V = PULL_ALARM_TAMPER;
    const PlanCase cases[] = {
        {"nothing present", 0, 0, 0, false, nullptr, nullptr, 0},
        {"nothing active yet", 0, 0, M | V, false, nullptr, nullptr, 0},
        {"motion starts", 0, M, M | V, true, "Initialized", "Deleted", 1},
        {"motion goes on", 1, M, M, true, "Changed", nullptr, 1},
        {"motion ends", 1, 0, M | V, true, "Deleted", "Deleted", 2},
        {"after the end", 2, 0, M | V, false, nullptr, nullptr, 2},
        {"motion and tamper from nothing", 0, M | V, M | V, true, "Initialized", "Changed", 2},
        {"tamper alone", 0, V, M | V, true, "Deleted", "Initialized", 2},
        {"tamper alone again", 2, V, V, true, nullptr, "Initialized", 2},
        {"tamper ends: not reported", 2, 0, V, false, nullptr, nullptr, 2},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.what);
        PullPlan p = PullMessages_Plan(c.state, c.active, c.present);
        EXPECT_EQ(p.messages, c.messages);
        EXPECT_EQ(p.newState, c.newState);
        if (!c.messages) continue;
        EXPECT_EQ(p.motion, c.motionOp != nullptr);
        EXPECT_EQ(p.tamper, c.tamperOp != nullptr);
        EXPECT_STREQ(p.motionOp, c.motionOp);
        EXPECT_STREQ(p.tamperOp, c.tamperOp);
    }
}

uint32_t TenthOf(uint32_t ms) { return ms / 10; }

// PullMessages alone pauses before its handler runs (the dispatcher parks
// it meanwhile): one second, or as long as the event clock says.
TEST(PullPause, OnlyPullMessagesPausesAsLongAsTheEventClockSays) {
    ASSERT_NE(s_onvif_services.pauseMs, nullptr);
    for (int id = 0; id < ONVIF_ACTION_COUNT; ++id)
        EXPECT_EQ(s_onvif_services.pauseMs(id), id == ONVIF_ACTION_PullMessages ? 1000u : 0u) << id;
    EventClock_SetPause(TenthOf);
    EXPECT_EQ(s_onvif_services.pauseMs(ONVIF_ACTION_PullMessages), 100u);
    EventClock_SetPause(nullptr);
}

}  // namespace
