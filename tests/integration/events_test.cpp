// The event service against camsim through onvifd's socket: push
// subscribers receive the Notify of alarms raised with camsimctl, in the
// order the alarms changed, their answers read (dead ones are dropped
// without holding up the live one, a 500 is logged), a pull point sees
// motion start, continue and end, subscriptions are renewed, ended and
// bounded in number, a Subscribe without a usable consumer address is
// refused with a fault, and many polling pull points hold up nobody.
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/netns.h"
#include "tests/support/notify_consumer.h"
#include "tests/support/soap_client.h"

namespace {

const char kWsnt[] = "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\"";
const char kWsa[] = "xmlns:wsa=\"http://www.w3.org/2005/08/addressing\"";

// A POST of `body` to `path` (the address a subscription was answered with,
// or the event service), with a UsernameToken when `password` is given.
std::string EventRequest(const DaemonProcess &cam, const std::string &path, const std::string &body,
                         bool auth = true) {
    std::string header = auth ? UsernameTokenSecurity("admin", cam.AdminPassword()) : "";
    std::string raw = SoapPost(SoapEnvelope(body, header));
    raw.replace(raw.find(kSoapDeviceServiceUri), strlen(kSoapDeviceServiceUri), path);
    return cam.Request(raw);
}

// A Renew whose subscription is gone.
const char kUnknownSubscription[] = "400 SOAP-ENV:Sender wsrf-rw:ResourceUnknownFault";

int Status(const std::string &reply) { return reply.size() > 12 ? atoi(reply.c_str() + 9) : 0; }

// "/onvif/Events/..." of a reference address "http://host:port/onvif/Events/...".
std::string PathOf(const std::string &address) {
    size_t at = address.find("/onvif/");
    return at == std::string::npos ? "" : address.substr(at);
}

std::string Subscribe(const DaemonProcess &cam, const std::string &consumer) {
    return EventRequest(cam, "/onvif/Events",
                        std::string("<wsnt:Subscribe ") + kWsnt + " " + kWsa +
                            "><wsnt:ConsumerReference><wsa:Address>" + consumer +
                            "</wsa:Address></wsnt:ConsumerReference></wsnt:Subscribe>");
}

std::string CreatePullPoint(const DaemonProcess &cam) {
    return EventRequest(cam, "/onvif/Events", "<tev:CreatePullPointSubscription/>");
}

// The raw PullMessages of the pull point at `path` (it needs no credentials).
std::string PullRequest(const std::string &path) {
    std::string raw =
        SoapPost(SoapEnvelope("<tev:PullMessages><tev:Timeout>PT1S</tev:Timeout>"
                              "<tev:MessageLimit>10</tev:MessageLimit>"
                              "</tev:PullMessages>",
                              ""));
    raw.replace(raw.find(kSoapDeviceServiceUri), strlen(kSoapDeviceServiceUri), path);
    return raw;
}

std::string Pull(const DaemonProcess &cam, const std::string &path) {
    return cam.Request(PullRequest(path));
}

std::string Renew(const DaemonProcess &cam, const std::string &path,
                  const std::string &extra = "") {
    return EventRequest(cam, path,
                        std::string("<wsnt:Renew ") + kWsnt +
                            "><wsnt:TerminationTime>PT60S</wsnt:TerminationTime>" + extra +
                            "</wsnt:Renew>");
}

std::string Unsubscribe(const DaemonProcess &cam, const std::string &path) {
    return EventRequest(cam, path, std::string("<wsnt:Unsubscribe ") + kWsnt + "/>");
}

// (topic, operation, value) of every notification message of a body.
struct Seen {
    std::string topic, op, value;
    bool operator==(const Seen &o) const {
        return topic == o.topic && op == o.op && value == o.value;
    }
};
std::ostream &operator<<(std::ostream &os, const Seen &s) {
    return os << "(" << s.topic << " " << s.op << " " << s.value << ")";
}

std::vector<Seen> Messages(const std::string &body) {
    std::vector<Seen> out;
    size_t pos = 0;
    while ((pos = body.find("<wsnt:NotificationMessage>", pos)) != std::string::npos) {
        size_t end = body.find("</wsnt:NotificationMessage>", pos);
        std::string m = body.substr(pos, end - pos);
        std::vector<std::string> topics = NotifyElementTexts(m, "wsnt:Topic");
        std::vector<std::string> ops = NotifyAttributeValues(m, "PropertyOperation");
        size_t data = m.find("<tt:Data>");
        std::string value =
            data == std::string::npos ? "" : NotifyAttributeValues(m.substr(data), "Value")[0];
        out.push_back({topics.empty() ? "" : topics[0], ops.empty() ? "" : ops[0], value});
        pos = end;
    }
    return out;
}

// A recorder's consumer path: a GUID and a query.
const char kConsumerPath[] = "onvif-events/3f2504e0-4f89-11d3-9a0c-0305e82c3301?channel=1";

const char kMotion[] = "tns1:VideoSource/MotionAlarm";
const char kCell[] = "tns1:RuleEngine/CellMotionDetector/Motion";
const char kTamper[] = "tns1:RuleEngine/TamperDetector/Tamper";

class EventsTest : public ::testing::Test {
protected:
    virtual const char *MaxRecords() const { return "8"; }
    // The consumers listen on loopback (in the daemon's namespace).
    virtual bool LoopbackConsumers() const { return true; }
    void SetUp() override {
        // The daemon never runs on this machine's network; as root it gets a
        // namespace of the test's, where the push tests' consumers listen.
        if (NetNs_Supported(&why_)) {
            ns_ = std::make_unique<NetNs>("evt");
            ASSERT_TRUE(ns_->ok());
            cam_.SetDaemonNetns(ns_->name());
        }
        cam_.SetDaemonEnv("ONVIF_EVENT_MAX_RECORDS", MaxRecords());
        if (LoopbackConsumers()) cam_.SetDaemonEnv("ONVIF_EVENT_LOOPBACK_CONSUMERS", "1");
        ASSERT_TRUE(cam_.Start());
        // The daemon's alarm subscription has delivered the state of every source.
        ASSERT_TRUE(cam_.WaitForLog("ONVIF_MSG_MGR_START_DONE", 10000));
    }
    int Alarm(const char *kind, const char *state) {
        return cam_.Camsim().Ctl({"alarm", kind, state});
    }
    // camsimctl returns when camsim has sent the report; the daemon's cache
    // takes it a moment later. A pull point of its own shows when it has:
    // each pull point reports what it has not reported yet, so the probe's
    // polls leave the test's own pull points' answers as they are. True once
    // a poll of the probe shows motion `active` (its end shows only to a
    // probe that saw it start).
    ::testing::AssertionResult CacheHoldsMotion(bool active) {
        if (probe_.empty()) {
            SoapReply r(CreatePullPoint(cam_));
            probe_ = PathOf(r.First("wsa5:Address"));
            if (probe_.empty()) return ::testing::AssertionFailure() << "no probe pull point";
        }
        for (int i = 0; i < 15; ++i)  // each poll pauses a second
            for (const Seen &s : Messages(SoapReplyBody(Pull(cam_, probe_))))
                if (s.topic == kMotion && s.value == (active ? "true" : "false"))
                    return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the motion report never reached the cache";
    }
    // A consumer listening in the daemon's namespace (null without one).
    std::unique_ptr<NotifyConsumer> Consumer(NotifyConsumer::Mode mode = NotifyConsumer::kAnswer,
                                             int status = 200) {
        std::unique_ptr<NotifyConsumer> c;
        if (ns_) ns_->Run([&] { c = std::make_unique<NotifyConsumer>(mode, status); });
        return c;
    }
    std::unique_ptr<NetNs> ns_;  // made before cam_, gone after it
    std::string why_;
    DaemonProcess cam_;
    std::string probe_;  // the pull point of CacheHoldsMotion
};

TEST_F(EventsTest, PushSubscribersGetTheAlarmsAndDeadOnesAreDroppedWithoutDelay) {
    if (!ns_) GTEST_SKIP() << why_ << ": the daemon reaches its consumers in a namespace";
    std::unique_ptr<NotifyConsumer> silent = Consumer(NotifyConsumer::kNoAccept);
    std::unique_ptr<NotifyConsumer> refusing = Consumer(NotifyConsumer::kRefuse);
    std::unique_ptr<NotifyConsumer> live = Consumer();
    std::unique_ptr<NotifyConsumer> failing = Consumer(NotifyConsumer::kAnswer, 500);
    std::vector<std::string> refs;
    for (NotifyConsumer *c : {silent.get(), refusing.get(), live.get(), failing.get()}) {
        std::string reply = Subscribe(cam_, c->Address(kConsumerPath));
        ASSERT_EQ(Status(reply), 200) << reply;
        SoapReply r(reply);
        refs.push_back(PathOf(r.First("wsa5:Address")));
        ASSERT_NE(refs.back().find("/onvif/Events/Subscription_"), std::string::npos);
    }

    const std::string silentRemoved =
        "notify send to 127.0.0.1 " + std::to_string(silent->Port()) + " failed, remove node";
    ASSERT_EQ(Alarm("motion", "on"), 0);
    // However slow the machine, the live one is served while the silent
    // one's connect still waits out its bound (5 s), that is before its
    // removal is logged.
    std::vector<NotifyMessage> got = live->WaitFor(1, 10000);
    ASSERT_GE(got.size(), 1u) << cam_.Log();
    EXPECT_EQ(cam_.CountLog(silentRemoved), 0)
        << "the consumer that never answers held up the live one";
    const NotifyMessage &on = got[0];
    EXPECT_EQ(on.head.substr(0, on.head.find("\r\n")),
              "POST /" + std::string(kConsumerPath) + " HTTP/1.1");
    EXPECT_EQ(Messages(on.body),
              (std::vector<Seen>{{kMotion, "Changed", "true"}, {kCell, "Changed", "true"}}));

    // Both dead consumers are removed after their first failed Notify (the
    // silent one when its connect runs out, 5 s).
    ASSERT_TRUE(cam_.WaitForLog(
        "notify send to 127.0.0.1 " + std::to_string(refusing->Port()) + " failed, remove node",
        8000));
    ASSERT_TRUE(cam_.WaitForLog(silentRemoved, 12000));
    EXPECT_EQ(SoapFaultOf(Renew(cam_, refs[0])), kUnknownSubscription);
    EXPECT_EQ(SoapFaultOf(Renew(cam_, refs[1])), kUnknownSubscription);
    EXPECT_EQ(Status(Renew(cam_, refs[2])), 200);
    // The answers were read before the camera closed (a listener that
    // writes its answer in two parts met a reset), and a 500 is logged once
    // but keeps its subscriber: the Notify was delivered.
    EXPECT_EQ(live->AnswerFailures(), 0);
    ASSERT_GE(failing->WaitFor(1, 2000).size(), 1u);
    const std::string answered500 = "notify to 127.0.0.1 " + std::to_string(failing->Port()) +
                                    " answered 500 (logged once per subscriber)";
    EXPECT_TRUE(cam_.WaitForLog(answered500, 2000));
    EXPECT_EQ(Status(Renew(cam_, refs[3])), 200);

    size_t before = live->Count();
    ASSERT_EQ(Alarm("motion", "off"), 0);
    ASSERT_EQ(Alarm("tamper", "on"), 0);
    bool sawOff = false, sawTamper = false;
    // Each pass waits for one Notify more than the last (a loaded machine
    // delivers the second one later than the first).
    size_t seen = before;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(sawOff && sawTamper) && std::chrono::steady_clock::now() < until) {
        got = live->WaitFor(seen + 1, 200);
        for (size_t k = seen; k < got.size(); ++k) {
            std::vector<Seen> m = Messages(got[k].body);
            sawOff |=
                m == std::vector<Seen>{{kMotion, "Changed", "false"}, {kCell, "Changed", "false"}};
            sawTamper |= m == std::vector<Seen>{{kTamper, "Changed", "true"}};
        }
        seen = std::max(seen, got.size());
    }
    EXPECT_TRUE(sawOff);
    EXPECT_TRUE(sawTamper);
    // Each consumer gets its own connection; the silent one is never tried again.
    EXPECT_EQ(refusing->Accepted(), 0);
    EXPECT_EQ(live->AnswerFailures(), 0);
    EXPECT_GE(failing->WaitFor(3, 3000).size(), 3u);
    EXPECT_EQ(cam_.CountLog(answered500), 1);
    ASSERT_EQ(Alarm("tamper", "off"), 0);
}

// The values of one alarm kind's Data item in the Notify messages, in order.
std::vector<std::string> StatesOf(const std::vector<NotifyMessage> &got, const char *topic) {
    std::vector<std::string> out;
    for (const NotifyMessage &m : got)
        for (const Seen &seen : Messages(m.body))
            if (seen.topic == topic) out.push_back(seen.value);
    return out;
}

// Runs of the same value as one (the periodic pass repeats an active alarm).
std::vector<std::string> Collapsed(const std::vector<std::string> &values) {
    std::vector<std::string> out;
    for (const std::string &v : values)
        if (out.empty() || out.back() != v) out.push_back(v);
    return out;
}

// Motion flapping at 5 Hz, and a tamper alarm on and off in the middle, with
// a subscriber that never answers its connect listed first: the live one
// gets every change in order and ends on the camera's state (each Notify
// used to be its own task, and the dead one made them overtake each other).
TEST_F(EventsTest, FlappingAlarmsReachALiveSubscriberInOrderBesideADeadOne) {
    if (!ns_) GTEST_SKIP() << why_ << ": the daemon reaches its consumers in a namespace";
    std::unique_ptr<NotifyConsumer> dead = Consumer(NotifyConsumer::kNoAccept);
    std::unique_ptr<NotifyConsumer> live = Consumer();
    for (NotifyConsumer *c : {dead.get(), live.get()})
        ASSERT_EQ(Status(Subscribe(cam_, c->Address(kConsumerPath))), 200);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(Alarm("motion", "on"), 0);
        if (i == 2) {
            ASSERT_EQ(Alarm("tamper", "on"), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(Alarm("motion", "off"), 0);
        if (i == 3) {
            ASSERT_EQ(Alarm("tamper", "off"), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const time_t lastChange = time(nullptr);
    // 12 motion changes and 2 tamper changes, all before the dead one's
    // connect has run out (5 s after the first) and it is removed.
    const std::string removed =
        "notify send to 127.0.0.1 " + std::to_string(dead->Port()) + " failed, remove node";
    std::vector<NotifyMessage> got = live->WaitFor(14, 15000);
    EXPECT_GE(got.size(), 14u);
    EXPECT_EQ(cam_.CountLog(removed), 0) << "the dead subscriber held up the live one";
    // Its removal comes more than 3 s after the last change: by then every
    // queue is empty and a periodic pass has run after the last change, so
    // whatever repeat came is in.
    EXPECT_TRUE(cam_.WaitForLog(removed, 15000));
    got = live->WaitFor(14, 0);
    // Each is stamped with the time of its change, not of its sending.
    for (const NotifyMessage &m : got)
        for (const std::string &t : NotifyAttributeValues(m.body, "UtcTime")) {
            struct tm at = {};
            ASSERT_TRUE(strptime(t.c_str(), "%Y-%m-%dT%H:%M:%SZ", &at)) << t;
            EXPECT_LE(timegm(&at), lastChange + 1) << t;
        }
    const std::vector<std::string> motion = StatesOf(got, kMotion);
    const std::vector<std::string> tamper = StatesOf(got, kTamper);
    const std::vector<std::string> flaps = {"true", "false", "true", "false", "true", "false",
                                            "true", "false", "true", "false", "true", "false"};
    EXPECT_EQ(Collapsed(motion), flaps) << cam_.Log();
    EXPECT_EQ(Collapsed(tamper), (std::vector<std::string>{"true", "false"}));
    EXPECT_EQ(live->AnswerFailures(), 0);
}

TEST_F(EventsTest, PullPointSeesMotionStartContinueAndEnd) {
    std::string reply = CreatePullPoint(cam_);
    ASSERT_EQ(Status(reply), 200) << reply;
    std::string path;
    {
        SoapReply r(reply);
        path = PathOf(r.First("wsa5:Address"));
    }
    ASSERT_NE(path.find("/onvif/Events/PullPoint_"), std::string::npos);
    struct Step {
        const char *alarm;  // before the poll
        std::vector<Seen> messages;
    };
    const std::vector<Step> steps = {
        {nullptr, {}},
        {"on", {{kMotion, "Initialized", "true"}, {kCell, "Changed", "true"}}},
        {nullptr, {{kMotion, "Changed", "true"}, {kCell, "Changed", "true"}}},
        {"off", {{kMotion, "Deleted", "false"}, {kCell, "Deleted", "false"}}},
        {nullptr, {}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("poll " + std::to_string(i));
        if (steps[i].alarm) {
            ASSERT_EQ(Alarm("motion", steps[i].alarm), 0);
            ASSERT_TRUE(CacheHoldsMotion(strcmp(steps[i].alarm, "on") == 0));
        }
        std::string pulled = Pull(cam_, path);
        ASSERT_EQ(Status(pulled), 200) << pulled;
        SoapReply r(pulled);
        std::string current = r.First("tev:CurrentTime"), until = r.First("tev:TerminationTime");
        ASSERT_EQ(current.size(), 20u) << pulled;
        ASSERT_EQ(until.size(), 20u) << pulled;
        EXPECT_EQ(current.back(), 'Z');
        EXPECT_EQ(Messages(SoapReplyBody(pulled)), steps[i].messages);
    }
}

TEST_F(EventsTest, RenewUnsubscribeAndTheirUnknownIds) {
    NotifyConsumer live;
    std::string reply = Subscribe(cam_, live.Address());
    std::string path;
    {
        SoapReply r(reply);
        path = PathOf(r.First("wsa5:Address"));
        // Termination is announced 120 s ahead.
        std::string now = r.First("wsnt:CurrentTime"), until = r.First("wsnt:TerminationTime");
        struct tm a = {}, b = {};
        ASSERT_TRUE(strptime(now.c_str(), "%Y-%m-%dT%H:%M:%SZ", &a)) << now;
        ASSERT_TRUE(strptime(until.c_str(), "%Y-%m-%dT%H:%M:%SZ", &b)) << until;
        EXPECT_EQ(timegm(&b) - timegm(&a), 120);
    }
    const std::string id = path.substr(path.rfind('_') + 1);

    std::string renewed = Renew(cam_, path);
    ASSERT_EQ(Status(renewed), 200) << renewed;
    {
        SoapReply r(renewed);
        EXPECT_NE(r.First("wsnt:TerminationTime"), "<none>");
    }
    // Unknown id: subscribe again. A URL without "_" finds its record by the
    // id in the body.
    EXPECT_EQ(SoapFaultOf(Renew(cam_, "/onvif/Events/Subscription_x_1" + id)),
              kUnknownSubscription);
    EXPECT_EQ(Status(Renew(cam_, "/onvif/Events", "<!-- Subscription_" + id + " -->")), 200);
    EXPECT_EQ(SoapFaultOf(Renew(cam_, "/onvif/Events", "<!-- Subscription_" + id + "0 -->")),
              kUnknownSubscription);
    EXPECT_EQ(cam_.CountLog("Not match any token"), 1);

    EXPECT_EQ(Status(Unsubscribe(cam_, path)), 200);
    EXPECT_EQ(SoapFaultOf(Renew(cam_, path)), kUnknownSubscription);
    std::string again = Unsubscribe(cam_, path);
    EXPECT_EQ(Status(again), 200) << again;
    EXPECT_NE(again.find("<wsnt:UnsubscribeResponse>"), std::string::npos);
}

TEST_F(EventsTest, SubscribeWithoutUsableConsumerAddressIsAFault) {
    const std::string noAddress = std::string("<wsnt:Subscribe ") + kWsnt + "/>";
    const std::string cases[] = {
        EventRequest(cam_, "/onvif/Events", noAddress),
        Subscribe(cam_, "http://127.0.0.1:8080/" + std::string(513, 'p')),
        // A host Notify cannot reach (it connects to IPv4 addresses only).
        Subscribe(cam_, "http://nvr.example.com/x"),
        Subscribe(cam_, "http://127.0.0.1:99999/x"),
        Subscribe(cam_, "ftp://127.0.0.1/x"),
        // Addresses that name no other host.
        Subscribe(cam_, "http://0.0.0.0:8080/x"),
        Subscribe(cam_, "http://255.255.255.255/x"),
        Subscribe(cam_, "http://224.0.0.1/x"),
        Subscribe(cam_, "http://169.254.169.254/latest/meta-data"),
    };
    for (const std::string &reply : cases) {
        EXPECT_EQ(Status(reply), 400) << reply;
        EXPECT_NE(reply.find("ter:InvalidArgVal"), std::string::npos) << reply;
    }
}

// The camera as shipped: no setting lets a consumer be on its loopback.
class EventsDefaultSettingsTest : public EventsTest {
protected:
    bool LoopbackConsumers() const override { return false; }
};

// A loopback consumer would make the camera post to its own ports (its SSH,
// its web server), and a Renew after the failed Notify would tell which
// are open.
TEST_F(EventsDefaultSettingsTest, SubscribeToTheCamerasLoopbackIsRefused) {
    NotifyConsumer live;
    for (const std::string &address :
         {std::string("http://127.0.0.1:22/x"), live.Address(), std::string("http://127.1.1.1/")}) {
        SCOPED_TRACE(address);
        std::string reply = Subscribe(cam_, address);
        EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender ter:InvalidArgVal") << reply;
    }
}

TEST_F(EventsTest, RecordsAreBoundedAndAnUnmatchedPollAddsNoneBeyondTheBound) {
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        std::string reply = CreatePullPoint(cam_);
        ASSERT_EQ(Status(reply), 200) << reply;
        SoapReply r(reply);
        paths.push_back(PathOf(r.First("wsa5:Address")));
    }
    std::string refused = CreatePullPoint(cam_);
    EXPECT_EQ(Status(refused), 500) << refused;
    EXPECT_NE(refused.find("SubscribeCreationFailedFault"), std::string::npos);
    NotifyConsumer live;
    EXPECT_EQ(Status(Subscribe(cam_, live.Address())), 500);

    // An unknown pull point is told so (its client subscribes anew), and
    // gets no record.
    EXPECT_EQ(SoapFaultOf(Pull(cam_, "/onvif/Events/PullPoint_x_7")), kUnknownSubscription);
    EXPECT_EQ(Status(CreatePullPoint(cam_)), 500);

    EXPECT_EQ(Status(Unsubscribe(cam_, paths[3])), 200);
    EXPECT_EQ(Status(CreatePullPoint(cam_)), 200);
}

// Room for the pull points of many recorders.
class ManyPullPointsTest : public EventsTest {
protected:
    const char *MaxRecords() const override { return "64"; }
};

// Pull points pause a second before they answer, and no thread waits for
// them: while 64 polls pause (four times the wait lane's threads), a
// request with credentials and one that reads the camera are answered at
// once, and every poll is answered about a second after it was sent, not
// after others' pauses.
TEST_F(ManyPullPointsTest, PollingPullPointsDoNotHoldUpOtherRequests) {
    const int kPolls = 64;
    std::vector<std::string> paths;
    for (int i = 0; i < kPolls; ++i) {
        std::string reply = CreatePullPoint(cam_);
        ASSERT_EQ(Status(reply), 200) << reply;
        SoapReply r(reply);
        paths.push_back(PathOf(r.First("wsa5:Address")));
    }
    std::atomic<int> answered{0};
    std::vector<int> status(kPolls);
    std::vector<long> tookMs(kPolls);
    std::vector<std::thread> polls;
    const int before = cam_.CountLog("match id PullMessages");
    for (int i = 0; i < kPolls; ++i)
        polls.emplace_back([&, i] {
            const auto sent = std::chrono::steady_clock::now();
            status[i] = Status(Pull(cam_, paths[i]));
            tookMs[i] = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - sent)
                                              .count());
            answered.fetch_add(1);
        });
    ASSERT_TRUE(cam_.WaitForLog("match id PullMessages", 5000, before + kPolls));
    // One request the receive workers answer, and two for the wait lane: one
    // with credentials, one that reads the camera's clock.
    std::string info = cam_.Request(SoapPost(SoapEnvelope("<tds:GetDeviceInformation/>")));
    std::string props = EventRequest(cam_, "/onvif/Events", "<tev:GetEventProperties/>");
    std::string clock = cam_.Request(SoapPost(SoapEnvelope("<tds:GetSystemDateAndTime/>")));
    const int done = answered.load();
    for (std::thread &t : polls) t.join();
    EXPECT_EQ(Status(info), 200) << info;
    EXPECT_EQ(Status(props), 200) << props;
    EXPECT_EQ(Status(clock), 200) << clock;
    EXPECT_NE(clock.find("<tt:UTCDateTime>"), std::string::npos) << clock;
    EXPECT_EQ(done, 0) << "other requests waited for the pull points' pauses";
    EXPECT_EQ(std::count(status.begin(), status.end(), 200), kPolls);
    // Each still waits its pause; were each pause to hold a thread of the
    // wait lane (16), the last 48 would be answered only after two to four
    // seconds.
    EXPECT_GE(*std::min_element(tookMs.begin(), tookMs.end()), 990);
    EXPECT_LT(*std::max_element(tookMs.begin(), tookMs.end()), 2500);
}

// A poll whose client leaves during the pause is never handled: its pull
// point's state stays as it was, so the motion that started before it is
// still new to the next poll.
TEST_F(EventsTest, PollWhoseClientLeavesDuringThePauseIsNotHandled) {
    SoapReply created(CreatePullPoint(cam_));
    const std::string path = PathOf(created.First("wsa5:Address"));
    ASSERT_NE(path.find("/onvif/Events/PullPoint_"), std::string::npos);
    ASSERT_EQ(Alarm("motion", "on"), 0);
    ASSERT_TRUE(CacheHoldsMotion(true));

    const std::string raw = PullRequest(path);
    const int before = cam_.CountLog("match id PullMessages");
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", cam_.UdsPath().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(send(fd, raw.data(), raw.size(), MSG_NOSIGNAL), static_cast<ssize_t>(raw.size()));
    EXPECT_TRUE(cam_.WaitForLog("match id PullMessages", 5000, before + 1));
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past its pause

    std::string pulled = Pull(cam_, path);
    ASSERT_EQ(Status(pulled), 200) << pulled;
    EXPECT_EQ(Messages(SoapReplyBody(pulled)),
              (std::vector<Seen>{{kMotion, "Initialized", "true"}, {kCell, "Changed", "true"}}));
    ASSERT_EQ(Alarm("motion", "off"), 0);
}

}  // namespace
