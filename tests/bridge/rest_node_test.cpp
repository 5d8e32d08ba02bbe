// The "/Onvif" REST node: status codes and texts, the listing, the port and
// configuration handlers and the fixed-IP timer, with a real main loop serving
// the configuration requests and the in-memory camera.
#include "bridge/rest_node.h"

#include <pthread.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/rest_channel.h"
#include "bridge/service_config.h"
#include "platform/common_json.h"
#include "runtime/manager.h"
#include "runtime/mq.h"
#include "runtime/timer.h"
#include "tests/support/fake_camera.h"
#include "tests/support/log_capture.h"

namespace {

// One slot per timer id. The loop thread counts here while the test thread reads, so the counters
// are atomic.
std::atomic<int> g_timer_hits[ONVIF_TIMER_COUNT];
void OnTimer(uint32_t id) {
    // An id outside the array is dropped instead of being counted past its end.
    if (id < ONVIF_TIMER_COUNT) g_timer_hits[id]++;
}
void OnMsg(uint32_t, void *, uint32_t) {}

// Runs a real message loop on its own thread while the test body plays the access library on the
// test thread. A REST call enters through RestModuleCalleeFunctions, and its configuration
// requests travel over the queue to HandleReqData on the loop. Timer expiries take the same queue
// and end in OnTimer. LoadConfig and Record use that route too, so they need the loop to be
// running.
class RestNode : public ::testing::Test {
protected:
    void SetUp() override {
        // Before the loop and timer threads exist, as the daemon does.
        Timer_BlockSignal();
        // The counters are globals that outlive a test, so each test starts them at zero again.
        for (auto &h : g_timer_hits) h = 0;
        // The handle has to be non-null, because loading the configuration fails with -1 without
        // one.
        RestOnvif_SetModuleHandle(reinterpret_cast<AccessHandle>(0x1));
        ASSERT_EQ(Mq_Init(&queue_, 0), 0);
        loop_ = std::thread([this] { Mq_MsgLoop(queue_, OnTimer, OnMsg, HandleReqData); });
        int32_t result = -1;
        // Waits until the loop answers at all. Only the return value of Mq_Request counts here,
        // and the handler's result is ignored. With 500 tries and 10 ms between them, the sleeps
        // add up to at most 5 seconds.
        for (int i = 0; i < 500 && Mq_Request(queue_, 99, nullptr, 0, &result, nullptr, 0) != 0;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Timer_Init(ONVIF_TIMER_COUNT, queue_), 0);
        // The node's handlers find the loop through this pointer. While it is null, their
        // configuration requests end in -99005.
        RestOnvif_Context()->queue.store(queue_);
        ASSERT_EQ(RestTreeGenerate(), 0);
    }
    // The order matters. Timers stop first so that none expires into a queue being taken down, and
    // the context drops its pointer before the queue goes away. The loop thread must be joined
    // before Mq_Uninit because it works on that queue until it returns.
    void TearDown() override {
        Timer_Uninit();
        RestTreeDestroy();
        RestOnvif_Context()->queue.store(nullptr);
        Mq_QuitLoop(queue_);
        // googletest calls TearDown even after a fatal failure in SetUp, so the thread may never
        // have been started. Destroying a thread that is still joinable would end the process.
        if (loop_.joinable()) loop_.join();
        Mq_Uninit(&queue_);
        RestOnvif_SetModuleHandle(nullptr);
    }
    // Replaces the camera's saved text and has the loop load it. Loading also writes the merged
    // document back, so SavedConfig() afterwards holds more than the text given here. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void LoadConfig(const char *saved) {
        cam_.SetSavedConfig(saved);
        int32_t result = -1;
        // The return value tells whether the request got through, and result tells what the
        // handler made of it. Both must be 0.
        ASSERT_EQ(Mq_Request(queue_, ONVIF_REQ_LOAD_CFG, nullptr, 0, &result, nullptr, 0), 0);
        ASSERT_EQ(result, 0);
    }
    // Fetches the record through the loop instead of touching the module's state from the test
    // thread. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    OnvifCfgStruct Record() {
        OnvifCfgStruct cfg{};
        int32_t result = -1;
        EXPECT_EQ(Mq_Request(queue_, ONVIF_REQ_GET_CFG, nullptr, 0, &result, &cfg, sizeof(cfg)), 0);
        EXPECT_EQ(result, 0);
        return cfg;
    }
    // One REST call as the access library delivers it; returns the reply.
    JsonPtr Call(const std::string &requestText) {
        JsonPtr request(Common_Json_Parse(requestText.c_str()));
        EXPECT_TRUE(request) << requestText;
        CommonJson *reply = nullptr;
        // The callee refuses a null call context with -1, so the address of a local is passed.
        int callCtx = 0;
        // The callback returns 0 even when the request is refused. The outcome of the request is
        // in Header/Code of the reply.
        EXPECT_EQ(RestModuleCalleeFunctions(&callCtx, request.get(), &reply, RestOnvif_Context()),
                  0);
        EXPECT_NE(reply, nullptr);
        return JsonPtr(reply);
    }
    // Builds the request text by plain joining, so data must already be JSON and nothing is
    // escaped. For example, "put", "/Onvif/OnvifCfg" and {"adaptiveIp":1} give
    // {"Header":{"Method":"put","Uri":"/Onvif/OnvifCfg"},"Data":{"adaptiveIp":1}}. Without data
    // the request has no Data member.
    JsonPtr Rest(const char *method, const char *uri, const char *data = nullptr) {
        std::string text =
            std::string("{\"Header\":{\"Method\":\"") + method + "\",\"Uri\":\"" + uri + "\"}";
        if (data) text += std::string(",\"Data\":") + data;
        return Call(text + "}");
    }
    static int Code(const JsonPtr &reply) {
        // Starts at 1, which no test expects, so a reply lacking the code cannot pass for success.
        int code = 1;
        EXPECT_EQ(Common_Json_GetInt(reply.get(), "Header/Code", &code), 0);
        return code;
    }
    static std::string Describe(const JsonPtr &reply) {
        // The preset text marks a reply without a Describe, which is how successful replies look.
        char buf[64] = "<none>";
        Common_Json_GetText(reply.get(), "Header/Describe", buf, sizeof(buf));
        return buf;
    }
    // Polls every 20 ms and returns at the first hit, so a generous limit costs time only on
    // failure. The last check catches an expiry during the final sleep.
    bool WaitForTimer(uint32_t id, int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (g_timer_hits[id] > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return g_timer_hits[id] > 0;
    }

    FakeCamera cam_;
    MqHandle *queue_ = nullptr;
    std::thread loop_;
};

TEST_F(RestNode, StatusCodesAndTexts) {
    LoadConfig("{}");
    // Whole request texts are used because some cases leave out the method, the Uri or the header.
    // Put on a node that lacks it gives -99003, while post counts as an invalid parameter, -99002.
    // The last case shows that method and Uri match in either letter case.
    const struct {
        const char *request;
        int code;
        const char *describe;
    } cases[] = {
        {R"({"Header":{"Method":"get","Uri":"/Onvif/Nope"}})", -99004, "No such Uri"},
        {R"({"Header":{"Method":"get","Uri":"/Other"}})", -99004, "No such Uri"},
        {R"({"Header":{"Method":"put","Uri":"/Onvif/Port","Data":{"OnvifPort":1}}})", -99003,
         "No such method"},
        {R"({"Header":{"Method":"put","Uri":"/Onvif"}})", -99003, "No such method"},
        {R"({"Header":{"Method":"post","Uri":"/Onvif/OnvifCfg"}})", -99002,
         "Input parameter Invalid"},
        {R"({"Header":{"Uri":"/Onvif/OnvifCfg"}})", -99002, "Input parameter Invalid"},
        {R"({"Header":{"Method":"get"}})", -99002, "Input parameter Invalid"},
        {R"({"Data":{}})", -99002, "Input parameter Invalid"},
        // The root carries no descriptor.
        {R"({"Header":{"Method":"get","Uri":"/"}})", -99005, "Operation failed"},
        {R"({"Header":{"Method":"GET","Uri":"/onvif/port"}})", 0, "<none>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        JsonPtr reply = Call(c.request);
        EXPECT_EQ(Code(reply), c.code);
        EXPECT_EQ(Describe(reply), c.describe);
        // A refused request must not carry a Data member.
        if (c.code != 0) {
            EXPECT_EQ(Common_Json_GetItem(reply.get(), "Data"), nullptr);
        }
    }
}

TEST_F(RestNode, ListingNamesTheChildrenWithTheirMethods) {
    ASSERT_EQ(RestTreeGenerate(), 0) << "a second build keeps the tree as it is";
    JsonPtr reply = Rest("get", "/Onvif");
    EXPECT_EQ(Code(reply), 0);
    const CommonJson *data = Common_Json_GetItem(reply.get(), "Data");
    const CommonJson *list = Common_Json_GetItem(data, "List");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(Common_Json_ArraySize(list), 2);
    const struct {
        const char *uri, *label, *describe;
        const char *methods;
    } want[] = {{"/Onvif/Port", "Port", "This is Onvif describe", "[\"get\"]"},
                {"/Onvif/OnvifCfg", "OnvifCfg", "This is Onvif config", "[\"get\",\"put\"]"}};
    // The order is part of the expectation: Port comes first, then OnvifCfg.
    for (int i = 0; i < 2; ++i) {
        char buf[64] = "";
        EXPECT_EQ(Common_Json_GetTextAt(data, i, "List/Uri", buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, want[i].uri);
        EXPECT_EQ(Common_Json_GetTextAt(data, i, "List/Label", buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, want[i].label);
        EXPECT_EQ(Common_Json_GetTextAt(data, i, "List/Describe", buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, want[i].describe);
        // Method is an array, so it is compared as printed text. The entry is reached over the
        // sibling links, one step for i = 1.
        const CommonJson *entry = list->child;
        for (int k = 0; k < i; ++k) entry = entry->next;
        char *printed = Common_Json_Print(Common_Json_GetItem(entry, "Method"));
        EXPECT_STREQ(printed, want[i].methods);
        // The printed text belongs to the caller and has to be freed.
        free(printed);
    }
}

TEST_F(RestNode, PortAnswersWithOrWithoutQuery) {
    LoadConfig(R"({"OnvifPort":8000})");
    // Whatever follows the question mark must not affect which node is found, be it a bare name or
    // several pairs.
    for (const char *uri : {"/Onvif/Port", "/Onvif/Port?x", "/Onvif/Port?a=1&b=2"}) {
        SCOPED_TRACE(uri);
        JsonPtr reply = Rest("get", uri);
        EXPECT_EQ(Code(reply), 0);
        int port = 0;
        EXPECT_EQ(Common_Json_GetInt(reply.get(), "Data/OnvifPort", &port), 0);
        EXPECT_EQ(port, 8000);
        EXPECT_EQ(Common_Json_GetItem(reply.get(), "Header/Describe"), nullptr);
    }
}

TEST_F(RestNode, ConfigGetAndPutOfTheAuthenticationSwitch) {
    LoadConfig(R"({"AuthEnable":2,"AdaptiveIp":0})");
    JsonPtr got = Rest("get", "/Onvif/OnvifCfg");
    int v = -1;
    EXPECT_EQ(Common_Json_GetInt(got.get(), "Data/authEnable", &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(Common_Json_GetInt(got.get(), "Data/adaptiveIp", &v), 0);
    EXPECT_EQ(v, 0);

    // Numbers and booleans are both taken. Starting from the loaded 2, the values run 0, 1, 0, 1,
    // 0, so every put changes the record and an ignored one would show.
    const struct {
        const char *given;
        int stored;
    } cases[] = {{"0", 0}, {"1", 1}, {"false", 0}, {"true", 1}, {"0", 0}};
    for (const auto &c : cases) {
        std::string data = std::string("{\"authEnable\":") + c.given + "}";
        JsonPtr reply = Rest("put", "/Onvif/OnvifCfg", data.c_str());
        EXPECT_EQ(Code(reply), 0) << c.given;
        EXPECT_EQ(Record().authEnable, c.stored) << c.given;
    }
}

// Both switches fail closed: a value the node does not take (authEnable mode
// 2 among them, which only the stored document can hold; a text "1" a web form
// may send) is refused and changes nothing, neither that switch nor the other
// one in the same put.
TEST_F(RestNode, PutOfASwitchValueTheNodeDoesNotTakeIsRefused) {
    // Both starting modes differ from the 0 that the accompanying authEnable asks for, so a
    // half-applied put is visible. The Timeout of 1 second lets a wrongly armed timer expire
    // within the wait at the end.
    for (const char *stored : {R"({"AuthEnable":1,"AdaptiveIp":0,"Timeout":1})",
                               R"({"AuthEnable":2,"AdaptiveIp":0,"Timeout":1})"}) {
        LoadConfig(stored);
        const int before = Record().authEnable;
        const std::string saved = cam_.SavedConfig();
        for (const char *refused : {"authEnable", "adaptiveIp"}) {
            // The other switch asks for a change the refusal must not make.
            const bool auth = std::string(refused) == "authEnable";
            for (const char *given :
                 {"2", "5", "-1", "99", "1.5", "1e10", "\"1\"", "\"0\"", "null", "[1]", "{}"}) {
                SCOPED_TRACE(std::string(stored) + " put " + refused + " " + given);
                // The acceptable switch stands first in the text, as in
                // {"adaptiveIp":1,"authEnable":2}. Applying members one by one while reading would
                // therefore change it before the bad value is met.
                std::string data =
                    auth ? std::string("{\"adaptiveIp\":1,\"authEnable\":") + given + "}"
                         : std::string("{\"authEnable\":0,\"adaptiveIp\":") + given + "}";
                JsonPtr reply = Rest("put", "/Onvif/OnvifCfg", data.c_str());
                EXPECT_EQ(Code(reply), -99002);
                EXPECT_EQ(Describe(reply), "Input parameter Invalid");
                OnvifCfgStruct cfg = Record();
                EXPECT_EQ(cfg.authEnable, before);
                EXPECT_EQ(cfg.adaptiveIp, 0);
                EXPECT_EQ(cam_.SavedConfig(), saved);
            }
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(g_timer_hits[ONVIF_TIMER_FIXED_IP].load(), 0) << "a refused put armed the timer";
}

TEST_F(RestNode, PutWithoutDataChangesNothing) {
    LoadConfig(R"({"AuthEnable":0,"AdaptiveIp":1,"FixedIp":1,"FixedIpAddr":"10.0.0.9"})");
    // Taken after the load, which has already stored the merged document, so any difference later
    // comes from the put.
    std::string before = cam_.SavedConfig();
    JsonPtr reply = Rest("put", "/Onvif/OnvifCfg");
    EXPECT_EQ(Code(reply), 0);
    EXPECT_EQ(cam_.SavedConfig(), before);
    OnvifCfgStruct cfg = Record();
    EXPECT_EQ(cfg.authEnable, 0);
    EXPECT_EQ(cfg.fixedIp, 1);
}

TEST_F(RestNode, AdaptiveIpOnClearsTheOutcomeAndArmsTheFixedIpTimer) {
    // The outcome fields start out filled, so that clearing them can be seen.
    LoadConfig(R"({"AdaptiveIp":0,"Timeout":1,"FixedIp":1,"FixedIpAddr":"10.0.0.9"})");
    JsonPtr reply = Rest("put", "/Onvif/OnvifCfg", R"({"adaptiveIp":1})");
    EXPECT_EQ(Code(reply), 0);
    OnvifCfgStruct cfg = Record();
    EXPECT_EQ(cfg.adaptiveIp, 1);
    EXPECT_EQ(cfg.fixedIp, 0);
    EXPECT_STREQ(cfg.fixedIpAddr, "");
    // Timeout 1 s: the timer's expiry reaches the loop.
    EXPECT_TRUE(WaitForTimer(ONVIF_TIMER_FIXED_IP, 10000));
}

TEST_F(RestNode, AdaptiveIpUnchangedOrOffLeavesNoTimerRunning) {
    LoadConfig(R"({"AdaptiveIp":1,"Timeout":1,"FixedIp":1,"FixedIpAddr":"10.0.0.9"})");
    // Same value: no new run, the outcome stays.
    EXPECT_EQ(Code(Rest("put", "/Onvif/OnvifCfg", R"({"adaptiveIp":1})")), 0);
    // A put that repeats the current value must not clear the earlier outcome, unlike the change
    // from 0 to 1.
    EXPECT_EQ(Record().fixedIp, 1);
    // Off after on: the timer armed by the first put is stopped by the second.
    LoadConfig(R"({"AdaptiveIp":0,"Timeout":1})");
    // This put and the next must both be done within the 1 second Timeout, or the timer expires
    // before it can be stopped. Keep slow steps out from between them.
    EXPECT_EQ(Code(Rest("put", "/Onvif/OnvifCfg", R"({"adaptiveIp":1})")), 0);
    EXPECT_EQ(Code(Rest("put", "/Onvif/OnvifCfg", R"({"adaptiveIp":0})")), 0);
    EXPECT_EQ(Record().adaptiveIp, 0);
    // Well past the Timeout, so a timer still armed would have been counted by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(g_timer_hits[ONVIF_TIMER_FIXED_IP].load(), 0);
}

TEST_F(RestNode, FailedConfigRequestIsOperationFailed) {
    LoadConfig("{}");
    // Only the pointer used by the handlers is cleared. The loop keeps running on queue_, which
    // TearDown needs to stop it.
    RestOnvif_Context()->queue.store(nullptr);
    for (const char *uri : {"/Onvif/Port", "/Onvif/OnvifCfg"}) {
        JsonPtr reply = Rest("get", uri);
        EXPECT_EQ(Code(reply), -99005) << uri;
        EXPECT_EQ(Describe(reply), "Operation failed");
    }
    // The value itself is acceptable, so the code reports the failed request and not a bad
    // parameter.
    EXPECT_EQ(Code(Rest("put", "/Onvif/OnvifCfg", R"({"authEnable":1})")), -99005);
}

TEST_F(RestNode, CallbackArgumentsAndMissingReplyAddress) {
    LoadConfig("{}");
    JsonPtr request(Common_Json_Parse(R"({"Header":{"Method":"get","Uri":"/Onvif"}})"));
    int callCtx = 0;
    CommonJson *reply = nullptr;
    EXPECT_EQ(RestModuleCalleeFunctions(nullptr, request.get(), &reply, RestOnvif_Context()), -1);
    EXPECT_EQ(RestModuleCalleeFunctions(&callCtx, nullptr, &reply, RestOnvif_Context()), -1);
    // Neither refused call wrote a reply, so there is nothing to release.
    EXPECT_EQ(reply, nullptr);
    // Without a reply address the call still runs and its output is released.
    EXPECT_EQ(RestModuleCalleeFunctions(&callCtx, request.get(), nullptr, RestOnvif_Context()), 0);
}

// The registration subscribes the alarm intake that the manager set, and the
// log-only default without one.
std::atomic<int> g_alarms{0};
// SetUp does not reset this count, so it runs on for the whole process. A further test using this
// function should compare with the value at its start.
int CountAlarm(void *, const char *, CommonJson *, void *, void *) {
    g_alarms++;
    return 0;
}

TEST_F(RestNode, RegistrationSubscribesTheAlarmIntake) {
    // The intake is set before the registration, which is the step that subscribes it.
    RestOnvif_SetAlarmReport(CountAlarm);
    ASSERT_EQ(RestOnvif_Init(queue_), 0);
    EXPECT_EQ(cam_.SendEvent("/Alarm/Subscribe/Status", R"({"Type":"Motion","Status":1})"), 0);
    EXPECT_EQ(g_alarms.load(), 1);

    // Null selects the log-only default. The count staying at 1 below shows that the second
    // registration no longer leads to CountAlarm.
    RestOnvif_SetAlarmReport(nullptr);
    ASSERT_EQ(RestOnvif_Init(queue_), 0);
    LogCapture log;
    EXPECT_EQ(cam_.SendEvent("/Alarm/Subscribe/Status", "{}"), 0);
    EXPECT_EQ(g_alarms.load(), 1);
    EXPECT_EQ(log.CountContaining("alarm event /Alarm/Subscribe/Status not handled yet"), 1);
}

}  // namespace
