// The event service's handlers against an in-memory camera and a main loop
// that serves the alarm status cache: the consumer address a Subscribe
// names, ids with the top bit set, the pull point's answers from its state,
// a pull point swept on an injected clock, and the pause of PullMessages.
#include <stdlib.h>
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
#include "runtime/settings.h"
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

// "topic operation value" of each notification message in `tree`.
std::vector<std::string> PulledMessages(mxml_node_t *tree) {
    std::vector<std::string> out;
    for (mxml_node_t *m = mxmlFindElement(tree, tree, "wsnt:NotificationMessage", nullptr, nullptr,
                                          MXML_DESCEND);
         m;
         m = mxmlFindElement(m, tree, "wsnt:NotificationMessage", nullptr, nullptr, MXML_DESCEND)) {
        const std::vector<std::string> topic = XmlElementTexts(m, "wsnt:Topic");
        mxml_node_t *message = mxmlFindElement(m, m, "tt:Message", nullptr, nullptr, MXML_DESCEND);
        mxml_node_t *data = mxmlFindElement(m, m, "tt:Data", nullptr, nullptr, MXML_DESCEND);
        mxml_node_t *item =
            mxmlFindElement(data, data, "tt:SimpleItem", nullptr, nullptr, MXML_DESCEND);
        const char *op = message ? mxmlElementGetAttr(message, "PropertyOperation") : nullptr;
        const char *value = item ? mxmlElementGetAttr(item, "Value") : nullptr;
        out.push_back((topic.empty() ? "?" : topic[0]) + " " + (op ? op : "?") + " " +
                      (value ? value : "?"));
    }
    return out;
}

class EventActionsTest : public ::testing::Test {
protected:
    EventActionsTest() : loop_(HandleReqAppData) {}
    void SetUp() override {
        cam_.Set("/Webserver/Port", R"({"httpPort":8080,"httpsPort":443})");
        EventClock_SetMonotonicForTest(FakeNow);
        EventClock_SetWallForTest(FakeWall);
        AlarmCache_ClearForTest();
        ASSERT_EQ(OnvifEvent_ListCreate(8), 0);
    }
    void TearDown() override {
        OnvifEvent_ListDestroy();
        AlarmCache_ClearForTest();
        EventClock_SetWallForTest(nullptr);
        EventClock_SetMonotonicForTest(nullptr);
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
    // Runs the handler of the row that recognition picks for `body`, as the
    // dispatcher does.
    std::string RunRow(const std::string &body, const std::string &url) {
        ParsedRequest req(body, "192.168.1.64");
        req.SetUrl(url);
        EXPECT_GE(req.id(), 0) << body;
        if (req.id() < 0) return "";
        return RunHandler(s_onvif_fun_map[static_cast<size_t>(req.id())].handler, &req);
    }
    std::string Pull(const std::string &url) {
        return Run(OnvifAction_PullMessages,
                   "<tev:PullMessages><tev:Timeout>PT1S</tev:Timeout><tev:MessageLimit>9</"
                   "tev:MessageLimit>"
                   "</tev:PullMessages>",
                   url);
    }
    // A new pull point's URL path.
    std::string CreatedPath() {
        SoapReply r(
            Run(OnvifAction_CreatePullPointSubscription, "<tev:CreatePullPointSubscription/>"));
        const std::string address = r.First("wsa5:Address");
        return address.substr(address.find("/onvif/"));
    }
    FakeCamera cam_;
    TestMainLoop loop_;
};

// A subscription whose reference would name port 0 is no subscription: the
// client hears the failure and no record waits for the sweep.
TEST_F(EventActionsTest, NoSubscriptionWhileTheWebServerPortCannotBeRead) {
    const std::string subscribe = std::string("<wsnt:Subscribe") + kWsnt + kWsa +
                                  "><wsnt:ConsumerReference><wsa:Address>http://10.0.0.9/ev"
                                  "</wsa:Address></wsnt:ConsumerReference></wsnt:Subscribe>";
    const std::string create = "<tev:CreatePullPointSubscription/>";
    const struct {
        const char *what;
        int code;         // reply code of the port read (0: no Data)
        const char *set;  // the stored object instead, when not null
    } cases[] = {
        {"read fails", -1, nullptr},
        {"read without data", 0, nullptr},
        {"no HTTP port in it", 1, R"({"httpsPort":443})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cam_.Heal("/Webserver/Port");
        if (c.set) {
            cam_.Set("/Webserver/Port", c.set);
        } else {
            cam_.Fail("/Webserver/Port", c.code);
        }
        EXPECT_EQ(SoapFaultOf(Run(OnvifAction_Subscribe, subscribe)),
                  "500 SOAP-ENV:Receiver ter:Action");
        EXPECT_EQ(SoapFaultOf(Run(OnvifAction_CreatePullPointSubscription, create)),
                  "500 SOAP-ENV:Receiver ter:Action");
        EXPECT_EQ(OnvifEvent_Count(), 0);
    }
    cam_.Heal("/Webserver/Port");
    cam_.Set("/Webserver/Port", R"({"httpPort":8080,"httpsPort":443})");
    EXPECT_EQ(SoapFaultOf(Run(OnvifAction_CreatePullPointSubscription, create)), "200");
    EXPECT_EQ(OnvifEvent_Count(), 1);
}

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

// A consumer address that names no other host is refused with a fault and
// makes no record; loopback only with its setting (tests, the virtual camera).
TEST_F(EventActionsTest, SubscribeRefusesConsumersThatAreNoPeer) {
    const auto subscribe = [&](const std::string &address) {
        return Run(OnvifAction_Subscribe, std::string("<wsnt:Subscribe") + kWsnt + kWsa +
                                              "><wsnt:ConsumerReference><wsa:Address>" + address +
                                              "</wsa:Address></wsnt:ConsumerReference>"
                                              "</wsnt:Subscribe>");
    };
    const char *refused[] = {
        "http://0.0.0.0/x",        "http://255.255.255.255/x",
        "http://224.0.0.1:3702/x", "http://169.254.169.254/latest",
        "http://127.0.0.1:22/x",   "http://127.0.0.1:8080/onvif/device_service"};
    unsetenv("ONVIF_EVENT_LOOPBACK_CONSUMERS");
    Settings_ReloadForTest();
    for (const char *address : refused) {
        SCOPED_TRACE(address);
        EXPECT_EQ(SoapFaultOf(subscribe(address)), "400 SOAP-ENV:Sender ter:InvalidArgVal");
    }
    EXPECT_EQ(OnvifEvent_Count(), 0);
    setenv("ONVIF_EVENT_LOOPBACK_CONSUMERS", "1", 1);
    Settings_ReloadForTest();
    EXPECT_EQ(SoapFaultOf(subscribe("http://127.0.0.1:8080/ev")), "200");
    EXPECT_EQ(SoapFaultOf(subscribe("http://224.0.0.1/x")),
              "400 SOAP-ENV:Sender ter:InvalidArgVal");
    EXPECT_EQ(OnvifEvent_Count(), 1);
    unsetenv("ONVIF_EVENT_LOOPBACK_CONSUMERS");
    Settings_ReloadForTest();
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

// A pull point the camera no longer has (swept, never made, lost with a
// restart) is a fault that makes the client subscribe anew, never an answer
// from the current alarms: that would show every poll during motion as a new
// start and never its end, to anyone (polls need no credentials).
TEST_F(EventActionsTest, UnknownPullPointIsAResourceUnknownFaultWithoutAlarms) {
    const std::string path = CreatedPath();
    const std::string id = path.substr(path.rfind('_') + 1);
    Cache({Source("Motion", 1), Source("Vhide", 1)});
    g_now += 150000;
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 0);
    g_now += 10001;  // 160 s after the last poll: the next sweep is due
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 1);

    LogCapture log;
    const std::string urls[] = {path, path, "/onvif/Events/PullPoint_x_1000",
                                "/onvif/Events/PullPoint_0", "/onvif/Events"};
    for (const std::string &url : urls) {
        SCOPED_TRACE(url);
        const std::string pulled = Pull(url);
        EXPECT_EQ(SoapFaultOf(pulled), "400 SOAP-ENV:Sender wsrf-rw:ResourceUnknownFault");
        EXPECT_EQ(pulled.find("NotificationMessage"), std::string::npos) << pulled;
        EXPECT_EQ(pulled.find("WWW-Authenticate"), std::string::npos) << pulled;
    }
    EXPECT_EQ(log.Count("not find subNode " + id + "\n"), 2);
    // Polls make no records: every place stays free for the recorders.
    EXPECT_EQ(OnvifEvent_Count(), 0);
    for (int i = 0; i < 8; ++i) CreatedPath();
    EXPECT_EQ(OnvifEvent_Count(), 8);
}

// A poll needs no credentials: sent to a push subscription's address it is
// refused like an unknown pull point, shows no alarm, and does not keep the
// subscription alive (only Renew, with credentials, does).
TEST_F(EventActionsTest, PollOfAPushSubscriptionIsRefusedAndRenewsNothing) {
    SoapReply subscribed(Run(OnvifAction_Subscribe,
                             std::string("<wsnt:Subscribe") + kWsnt + kWsa +
                                 "><wsnt:ConsumerReference><wsa:Address>http://192.168.1.20/ev"
                                 "</wsa:Address></wsnt:ConsumerReference></wsnt:Subscribe>"));
    const std::string address = subscribed.First("wsa5:Address");
    const std::string path = address.substr(address.find("/onvif/"));
    Cache({Source("Motion", 1), Source("Vhide", 1)});
    const auto sync = [&] { return RunRow("<tev:SetSynchronizationPoint/>", path); };
    for (int i = 0; i < 2; ++i) {
        g_now += 100000;
        SCOPED_TRACE(i);
        const std::string pulled = Pull(path);
        EXPECT_EQ(SoapFaultOf(pulled), "400 SOAP-ENV:Sender wsrf-rw:ResourceUnknownFault");
        EXPECT_EQ(pulled.find("NotificationMessage"), std::string::npos) << pulled;
        EXPECT_EQ(SoapFaultOf(sync()), "400 SOAP-ENV:Sender wsrf-rw:ResourceUnknownFault");
    }
    // 200 s since the Subscribe: the polls renewed nothing, the sweep takes it.
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 1);
    EXPECT_EQ(OnvifEvent_Count(), 0);
}

TEST_F(EventActionsTest, AnEmptyOrUnavailableCacheAnswersWithoutMessages) {
    const std::string path = CreatedPath();
    LogCapture log;
    std::string pulled = Pull(path);
    EXPECT_EQ(log.Count("ret 0 cnt 0\n"), 1);
    EXPECT_EQ(pulled.rfind("HTTP/1.1 200", 0), 0u) << pulled;
    EXPECT_EQ(pulled.find("NotificationMessage"), std::string::npos);
    Cache({Source("Hide", 1), Source("Other", 1)});
    pulled = Pull(path);
    SoapReply r(pulled);
    EXPECT_EQ(pulled.find("NotificationMessage"), std::string::npos) << pulled;
}

// A tamper alarm on a pull point: its start once, its end once, motion left
// out while it does not change; SetSynchronizationPoint in the events
// namespace (whatever its prefix) makes the next poll report both states
// afresh. The request goes through the action's row, as the dispatcher runs it.
TEST_F(EventActionsTest, TamperStartAndEndOnceAndStatesAfreshAfterASynchronizationPoint) {
    const std::string path = CreatedPath();
    const auto sync = [&](const std::string &url, const std::string &action) {
        return RunRow(action, url);
    };
    const std::string tev = "<tev:SetSynchronizationPoint/>";
    struct Step {
        int motion, tamper;            // the cache before the poll
        bool synchronize;              // a SetSynchronizationPoint before the poll
        std::vector<std::string> ops;  // "topic op value" of each message
    };
    const std::string kMotion = "tns1:VideoSource/MotionAlarm ",
                      kCell = "tns1:RuleEngine/CellMotionDetector/Motion ",
                      kTamper = "tns1:RuleEngine/TamperDetector/Tamper ";
    const Step steps[] = {
        {0, 1, false, {kTamper + "Initialized true"}},
        {0, 1, false, {}},
        {0, 0, false, {kTamper + "Deleted false"}},
        {0, 0, false, {}},
        {0,
         0,
         true,
         {kMotion + "Initialized false", kCell + "Initialized false",
          kTamper + "Initialized false"}},
        {0, 0, false, {}},
        {1,
         1,
         true,
         {kMotion + "Initialized true", kCell + "Changed true", kTamper + "Initialized true"}},
        {1, 1, false, {kMotion + "Changed true", kCell + "Changed true"}},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE("poll " + std::to_string(i));
        const Step &st = steps[i];
        Cache({Source("Motion", st.motion), Source("Vhide", st.tamper)});
        if (st.synchronize) {
            const std::string synced = sync(path, tev);
            SoapReply r(synced);
            EXPECT_NE(synced.find("<tev:SetSynchronizationPointResponse>"), std::string::npos)
                << synced;
        }
        SoapReply r(Pull(path));
        EXPECT_EQ(PulledMessages(r.Tree()), st.ops);
    }
    // A pull point the camera does not have.
    EXPECT_EQ(SoapFaultOf(sync("/onvif/Events/PullPoint_x_77", tev)),
              "400 SOAP-ENV:Sender wsrf-rw:ResourceUnknownFault");
    // The events namespace under a prefix of the client's own.
    EXPECT_NE(sync(path,
                   "<e:SetSynchronizationPoint "
                   "xmlns:e=\"http://www.onvif.org/ver10/events/wsdl\"/>")
                  .find("<tev:SetSynchronizationPointResponse>"),
              std::string::npos);
    // The media action keeps its reply, whatever the address.
    EXPECT_NE(
        sync(path, "<trt:SetSynchronizationPoint/>").find("trt:SetSynchronizationPointResponse"),
        std::string::npos);
}

struct PlanCase {
    const char *what;
    PullState state;
    int active, present;
    const char *motionOp;  // null: no motion fragment
    const char *tamperOp;  // null: no tamper fragment
    PullState newState;
};

// Each alarm kind goes by what the pull point reported of it: every start
// and end reaches the client once (motion is repeated while active), and a
// synchronization point reports every present kind afresh.
TEST(PullPlan, EachAlarmKindFollowsItsOwnReportedState) {
    const int M = PULL_ALARM_MOTION, V = PULL_ALARM_TAMPER;
    const int32_t N = PULL_REPORTED_NOTHING, A = PULL_REPORTED_ACTIVE, E = PULL_REPORTED_ENDED,
                  R = PULL_REPORTED_RESYNC;
    const PlanCase cases[] = {
        {"nothing present", {N, N}, 0, 0, nullptr, nullptr, {N, N}},
        {"nothing active yet", {N, N}, 0, M | V, nullptr, nullptr, {N, N}},
        {"motion starts", {N, N}, M, M | V, "Initialized", nullptr, {A, N}},
        {"motion goes on", {A, N}, M, M, "Changed", nullptr, {A, N}},
        {"motion ends", {A, N}, 0, M | V, "Deleted", nullptr, {E, N}},
        {"after the end", {E, N}, 0, M | V, nullptr, nullptr, {E, N}},
        {"motion again", {E, N}, M, M | V, "Initialized", nullptr, {A, N}},
        {"motion and tamper from nothing",
         {N, N},
         M | V,
         M | V,
         "Initialized",
         "Initialized",
         {A, A}},
        {"tamper starts", {N, N}, V, M | V, nullptr, "Initialized", {N, A}},
        {"tamper stays: nothing new", {N, A}, V, M | V, nullptr, nullptr, {N, A}},
        {"tamper ends", {N, A}, 0, M | V, nullptr, "Deleted", {N, E}},
        {"after the tamper end", {N, E}, 0, M | V, nullptr, nullptr, {N, E}},
        {"motion goes on beside tamper", {A, A}, M | V, M | V, "Changed", nullptr, {A, A}},
        {"motion ends while tamper stays", {A, A}, V, M | V, "Deleted", nullptr, {E, A}},
        {"tamper ends while motion goes on", {A, A}, M, M | V, "Changed", "Deleted", {A, E}},
        {"a kind missing from the cache keeps its state", {A, A}, 0, V, nullptr, "Deleted", {A, E}},
        {"synchronization: both afresh", {R, R}, V, M | V, "Initialized", "Initialized", {E, A}},
        {"synchronization: only what is present", {R, R}, M, M, "Initialized", nullptr, {A, R}},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.what);
        PullPlan p = PullMessages_Plan(c.state, c.active, c.present);
        EXPECT_EQ(p.messages, c.motionOp != nullptr || c.tamperOp != nullptr);
        EXPECT_EQ(p.newState.motion, c.newState.motion);
        EXPECT_EQ(p.newState.tamper, c.newState.tamper);
        EXPECT_EQ(p.motion, c.motionOp != nullptr);
        EXPECT_EQ(p.tamper, c.tamperOp != nullptr);
        if (p.motion) {
            EXPECT_STREQ(p.motionOp, c.motionOp);
            EXPECT_EQ(p.motionActive, (c.active & M) != 0);
        }
        if (p.tamper) {
            EXPECT_STREQ(p.tamperOp, c.tamperOp);
            EXPECT_EQ(p.tamperActive, (c.active & V) != 0);
        }
    }
}

uint32_t TenthOf(uint32_t ms) { return ms / 10; }

// PullMessages alone pauses before its handler runs (the dispatcher parks
// it meanwhile): one second, or as long as the event clock says.
TEST(PullPause, OnlyPullMessagesPausesAsLongAsTheEventClockSays) {
    ASSERT_NE(s_onvif_services.pauseMs, nullptr);
    for (const OnvifActionEntry &entry : s_onvif_action_table)
        EXPECT_EQ((entry.flags & ONVIF_ACTION_PAUSES) != 0, entry.id == ONVIF_ACTION_PullMessages)
            << entry.name;
    EXPECT_EQ(s_onvif_services.pauseMs(), 1000u);
    EventClock_SetPauseForTest(TenthOf);
    EXPECT_EQ(s_onvif_services.pauseMs(), 100u);
    EventClock_SetPauseForTest(nullptr);
}

}  // namespace
