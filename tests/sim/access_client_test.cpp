// The access library stand-in against a real camsim: concurrent calls,
// time-outs, refusals, module configuration, REST calls into the module,
// alarm events, and recovery when camsim restarts; and against a fake
// configuration service that sends garbage.
#include "platform/access.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/access_wire.h"
#include "tests/support/camsim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot bend the measured
// span. Fractions of a millisecond are cut off.
int64_t ElapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Builds a request envelope that the caller must delete. A given data object is moved into it and
// goes with it, so the caller must not delete that one separately. Without data there is no Data
// member at all.
cJSON *Envelope(const char *method, const std::string &uri, const std::string &password,
                cJSON *data = nullptr) {
    cJSON *env = cJSON_CreateObject();
    cJSON *h = cJSON_AddObjectToObject(env, "Header");
    cJSON_AddStringToObject(h, "Method", method);
    cJSON_AddStringToObject(h, "Uri", uri.c_str());
    cJSON *auth = cJSON_AddObjectToObject(h, "Auth");
    // This method number and the literal user name "(null)" are looked up again in the camsim
    // journal by InjectedCodesAndRefusals, so the two places must stay the same.
    cJSON_AddNumberToObject(auth, "Method", 1);
    cJSON_AddStringToObject(auth, "UserName", "(null)");
    cJSON_AddStringToObject(auth, "Password", password.c_str());
    cJSON_AddNumberToObject(h, "IsRemote", 1);
    if (data) cJSON_AddItemToObject(env, "Data", data);
    return env;
}

// Reads a string two levels down. cJSON's lookup and type check both accept null, so a missing
// reply, a missing level or a value of another type all end in "<absent>" and not in a crash.
std::string Text(const cJSON *obj, const char *a, const char *b) {
    const cJSON *item = cJSON_GetObjectItem(cJSON_GetObjectItem(obj, a), b);
    return cJSON_IsString(item) ? item->valuestring : "<absent>";
}

// Returns the service's own result code, which is separate from the library's return value. The
// -9999 for a missing code differs from the 0 and -2 that the tests look for.
int Code(const cJSON *reply) {
    const cJSON *c = cJSON_GetObjectItem(cJSON_GetObjectItem(reply, "Header"), "Code");
    return cJSON_IsNumber(c) ? c->valueint : -9999;
}

// What the module's callbacks saw.
struct Module {
    // Guards events, restUris and saveResult, which the callbacks write while a test may be
    // reading them from its own thread.
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> events;  // printed event documents
    std::vector<std::string> restUris;
    AccessHandle handle = nullptr;
    std::atomic<bool> saveFromCallback{false};
    // Starts at 1 so that a callback that never ran is not mistaken for a successful save, which
    // is 0.
    int saveResult = 1;

    // Waits until at least n events have arrived in total, counted from the start of the test and
    // not from this call. Events that came in earlier satisfy it at once, and false means the time
    // ran out.
    bool WaitEvents(size_t n, int ms) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return events.size() >= n; });
    }
};

// Notes the URI of a REST call and answers it with code 0 and that URI as Seen. With
// saveFromCallback set it first calls back into the library, to prove that this is possible while
// a REST call is being served.
int OnRest(void *ctx, CommonJson *request, CommonJson **reply, void *user) {
    Module *m = static_cast<Module *>(user);
    if (!ctx || !request) return -1;
    std::string uri = Text(request, "Header", "Uri");
    if (m->saveFromCallback) {
        // A REST put that stores the module's configuration from inside the callback.
        cJSON *cfg = cJSON_Parse(R"({"AuthEnable":0})");
        // The call runs without the lock held. Only its result is stored under the lock, so a slow
        // save cannot block a test that reads the struct.
        int rc = Access_SaveConfig(m->handle, cfg);
        cJSON_Delete(cfg);
        std::lock_guard<std::mutex> g(m->lock);
        m->saveResult = rc;
    }
    {
        std::lock_guard<std::mutex> g(m->lock);
        m->restUris.push_back(uri);
    }
    // The caller may not want a reply. When it does, the new object is handed over through the
    // pointer and is not deleted here.
    if (reply) {
        *reply = cJSON_CreateObject();
        cJSON_AddNumberToObject(cJSON_AddObjectToObject(*reply, "Header"), "Code", 0);
        cJSON_AddStringToObject(cJSON_AddObjectToObject(*reply, "Data"), "Seen", uri.c_str());
    }
    return 0;
}

// Keeps each event as text, with the URI, one space and then the JSON. Tests rely on that shape:
// they check the prefix or cut at the first space. Nothing of the event object itself is kept
// after the return.
int OnEvent(void *, const char *uri, CommonJson *event, void *, void *user) {
    Module *m = static_cast<Module *>(user);
    char *text = cJSON_PrintUnformatted(event);
    std::lock_guard<std::mutex> g(m->lock);
    m->events.push_back(std::string(uri) + " " + (text ? text : ""));
    free(text);
    m->cv.notify_all();
    return 0;
}

// Gives each test a camsim process of its own and exports its environment so that the library
// finds it. The library is not started by SetUp: a test calls Init() first and then talks through
// Get().
class AccessClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start()) << sim_.Log();
        sim_.ExportEnv();
    }
    void TearDown() override {
        // Access_Unint clears the handle, so a test that has already stopped the library is not
        // stopped a second time. Stopping here also comes before module_ is destroyed, which the
        // callbacks point to.
        if (module_.handle) Access_Unint(&module_.handle);
    }
    // Registers as module Onvif, with module_ as the callbacks' user data. A failed ASSERT leaves
    // only this helper and not the test that called it.
    void Init() {
        cJSON *reg = cJSON_Parse(R"({"SystemName":"tarq","ModuleName":"Onvif"})");
        ASSERT_EQ(Access_Init(&module_.handle, reg, 0, OnRest, &module_), 0);
        cJSON_Delete(reg);
        ASSERT_NE(module_.handle, nullptr);
    }
    // Library result; *reply owned by the caller.
    int Get(const std::string &uri, cJSON **reply, int timeoutMs = 5000,
            const std::string *password = nullptr) {
        cJSON *env = Envelope("get", uri, password ? *password : sim_.ServicePassword());
        // The library only borrows the envelope, which is deleted right after the call whatever
        // the result was.
        int rc = Access_CallFunctions(module_.handle, env, reply, timeoutMs);
        cJSON_Delete(env);
        return rc;
    }
    // Polls until a call succeeds again (after a restart).
    bool WaitCallsWork(int ms) {
        // Only the library's result counts, not the code inside the reply. Each try may itself
        // take up to a second, so the wait can run somewhat past the given limit.
        auto start = Clock::now();
        while (ElapsedMs(start) < ms) {
            cJSON *reply = nullptr;
            int rc = Get("/Core/Version", &reply, 1000);
            cJSON_Delete(reply);
            if (rc == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    CamsimProcess sim_;
    Module module_;
};

TEST(AccessClientAbsent, InitFailsWithoutCamsim) {
    CamsimProcess sim;  // never started: nobody listens on its socket
    sim.ExportEnv();
    cJSON *reg = cJSON_Parse(R"({"SystemName":"tarq","ModuleName":"Onvif"})");
    // Starts as a non-null dummy so that the null check below proves that the failed start wrote
    // to the handle.
    AccessHandle h = reinterpret_cast<AccessHandle>(1);
    auto start = Clock::now();
    EXPECT_EQ(Access_Init(&h, reg, 0, nullptr, nullptr), ACCESS_ERR_DISCONNECTED);
    EXPECT_EQ(h, nullptr);
    EXPECT_LT(ElapsedMs(start), 2000);
    cJSON *noName = cJSON_Parse(R"({"SystemName":"tarq"})");
    // There is still no service, yet the missing module name is what gets reported, so the
    // registration data is checked before any connection is tried.
    EXPECT_EQ(Access_Init(&h, noName, 0, nullptr, nullptr), ACCESS_ERR_PARAM);
    cJSON_Delete(reg);
    cJSON_Delete(noName);
}

TEST_F(AccessClient, ManyThreadsEachGetTheirOwnReply) {
    Init();
    // Makes 3200 calls in all, with each URI unique through its thread and call number.
    const int kThreads = 16, kCalls = 200;
    // Failed calls and wrong replies are counted apart: the first points to a lost or timed-out
    // call, the second to replies that were mixed up between callers.
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; i++) {
                // The reply echoes the URI with its query: a reply handed to
                // the wrong caller shows up as a mismatch.
                std::string uri =
                    "/Core/Version?caller=" + std::to_string(t) + "-" + std::to_string(i);
                cJSON *reply = nullptr;
                if (Get(uri, &reply, 10000) != 0) {
                    failed++;
                } else if (Text(reply, "Header", "Uri") != uri || Code(reply) != 0 ||
                           Text(reply, "Data", "DeviceName") == "<absent>") {
                    wrong++;
                }
                cJSON_Delete(reply);
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(AccessClient, EachCallHasItsOwnTimeout) {
    Init();
    // The delay of 1500 ms applies to one call only and is five times the 300 ms that the slow
    // caller allows.
    ASSERT_EQ(sim_.Ctl({"fault", "/Core/Version", "--delay", "1500", "--count", "1"}), 0);
    std::atomic<int> slowRc{1};
    std::atomic<int64_t> slowMs{0};
    std::thread slow([&] {
        auto start = Clock::now();
        cJSON *reply = nullptr;
        slowRc = Get("/Core/Version", &reply, 300);
        slowMs = ElapsedMs(start);
        cJSON_Delete(reply);
    });
    // Meanwhile another caller with a generous time-out is answered at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cJSON *reply = nullptr;
    auto start = Clock::now();
    EXPECT_EQ(Get("/Webserver/Port", &reply, 10000), 0);
    // The slow answer is still about 1450 ms away at this point, so staying under 1200 shows that
    // this call did not queue behind it.
    EXPECT_LT(ElapsedMs(start), 1200);
    cJSON_Delete(reply);
    slow.join();
    EXPECT_EQ(slowRc.load(), ACCESS_ERR_TIMEOUT);
    // The lower bound leaves some slack under the 300 ms limit. The upper one stays below the 1500
    // ms delay, so the caller must have given up by its own time-out and not through the late
    // answer.
    EXPECT_GE(slowMs.load(), 250);
    EXPECT_LT(slowMs.load(), 1400);
    // Resets the pointer, whose object was deleted above, so that the next call starts from null.
    EXPECT_EQ(reply = nullptr, nullptr);

    // The late reply is dropped; the next call gets its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(Get("/Webserver/Port", &reply), 0);
    EXPECT_EQ(Text(reply, "Header", "Uri"), "/Webserver/Port");
    cJSON_Delete(reply);

    ASSERT_EQ(sim_.Ctl({"fault", "/Webserver/Port", "--noreply", "--count", "1"}), 0);
    // The service swallows one request without answering, so nothing but the time-out can end this
    // call.
    EXPECT_EQ(Get("/Webserver/Port", &reply, 300), ACCESS_ERR_TIMEOUT);
    EXPECT_EQ(Get("/Webserver/Port", &reply, 3000), 0) << "count 1: only one call lost";
    cJSON_Delete(reply);
}

TEST_F(AccessClient, StopWakesACallInFlight) {
    Init();
    // The request is never answered, which leaves the stop as the only early way out of the
    // ten-second wait.
    ASSERT_EQ(sim_.Ctl({"fault", "/Core/Version", "--noreply", "--count", "1"}), 0);
    std::atomic<int> rc{1};
    std::atomic<int64_t> took{0};
    AccessHandle handle = module_.handle;  // the stop clears module_.handle
    // Built before the thread starts and deleted after the join, because the call uses it for as
    // long as it is in flight.
    cJSON *request = Envelope("get", "/Core/Version", sim_.ServicePassword());
    std::thread caller([&] {
        auto start = Clock::now();
        cJSON *reply = nullptr;
        rc = Access_CallFunctions(handle, request, &reply, 10000);
        took = ElapsedMs(start);
        cJSON_Delete(reply);
    });
    // Gives the caller time to get into the call before the library is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Access_Unint(&module_.handle);
    caller.join();
    cJSON_Delete(request);
    // The result tells a stop from a time-out: the woken call reports a lost connection.
    EXPECT_EQ(rc.load(), ACCESS_ERR_DISCONNECTED);
    EXPECT_LT(took.load(), 5000) << "woken by the stop, not by its time-out";
}

TEST_F(AccessClient, InjectedCodesAndRefusals) {
    Init();
    // An injected code travels inside a normal reply. The library returns 0 because the call
    // itself worked, and the caller has to look at Header/Code to see the -2.
    ASSERT_EQ(sim_.Ctl({"fault", "/Core/Version", "--code", "-2", "--count", "2"}), 0);
    for (int i = 0; i < 2; i++) {
        cJSON *reply = nullptr;
        ASSERT_EQ(Get("/Core/Version", &reply), 0);
        EXPECT_EQ(Code(reply), -2);
        EXPECT_NE(Text(reply, "Header", "Decribe"), "<absent>");
        cJSON_Delete(reply);
    }
    cJSON *reply = nullptr;
    ASSERT_EQ(Get("/Core/Version", &reply), 0);
    // The fault was set for two calls, so the third is answered normally again.
    EXPECT_EQ(Code(reply), 0);
    cJSON_Delete(reply);

    // An unknown URI is also a delivered answer with a non-zero code and a description, not a
    // library error.
    ASSERT_EQ(Get("/No/Such/Uri", &reply), 0);
    EXPECT_NE(Code(reply), 0);
    EXPECT_NE(Text(reply, "Header", "Decribe"), "<absent>");
    cJSON_Delete(reply);

    std::string wrong = sim_.ServicePassword() + "x";
    // A non-null dummy, so that the check below shows that a refused call sets the reply to null.
    reply = reinterpret_cast<cJSON *>(1);
    EXPECT_EQ(Get("/Core/Version", &reply, 5000, &wrong), ACCESS_ERR_AUTH);
    EXPECT_EQ(reply, nullptr);

    auto journal = sim_.Journal();
    ASSERT_FALSE(journal.empty());
    // No journal line may contain the service password. The wrong password is the right one with
    // an x added, so this search would find that one too.
    for (const auto &e : journal) {
        EXPECT_EQ(e.line.find(sim_.ServicePassword()), std::string::npos) << e.line;
        EXPECT_EQ(e.module, "Onvif");
    }
    // The call before the refused one asked for /No/Such/Uri, so this last entry shows that
    // refused calls are journaled as well.
    EXPECT_EQ(journal.back().uri, "/Core/Version");
    EXPECT_EQ(journal.back().authMethod, 1);
    EXPECT_EQ(journal.back().userName, "(null)");
}

TEST_F(AccessClient, OversizedRequestFailsOnlyThatCall) {
    Init();
    cJSON *data = cJSON_CreateObject();
    // A string of 2 MiB (2097152 characters) makes the request too large for one frame.
    cJSON_AddStringToObject(data, "Blob", std::string(2u << 20, 'a').c_str());
    cJSON *env = Envelope("put", "/Core/Version", sim_.ServicePassword(), data);
    cJSON *reply = nullptr;
    EXPECT_EQ(Access_CallFunctions(module_.handle, env, &reply, 3000), ACCESS_ERR_PROTOCOL);
    EXPECT_EQ(reply, nullptr);
    cJSON_Delete(env);
    // The same handle still works, so the oversized request was turned away without harm to the
    // connection.
    EXPECT_EQ(Get("/Core/Version", &reply), 0);
    cJSON_Delete(reply);
}

TEST_F(AccessClient, ModuleConfigurationDefaultsSaveAndRestart) {
    Init();
    cJSON *cfg = nullptr;
    // A new camsim has nothing stored for the module. This is reported by an error code of its
    // own, and the defaults have to be asked for separately by type.
    EXPECT_EQ(Access_LoadConfig(module_.handle, &cfg), ACCESS_ERR_NO_CONFIG);
    EXPECT_EQ(cfg, nullptr);
    ASSERT_EQ(Access_LoadConfigByType(module_.handle, 1, &cfg), 0);
    ASSERT_NE(cfg, nullptr);
    EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItem(cfg, "AuthEnable")));
    cJSON_Delete(cfg);

    cJSON *saved = cJSON_Parse(R"({"AuthEnable":2,"TZ":{"TimeZone":"CST","TimeOffset":800}})");
    // Saving does not take over the object: it is still needed for the comparison below and is
    // deleted at the end.
    ASSERT_EQ(Access_SaveConfig(module_.handle, saved), 0);
    // The restart makes sure that the configuration is read back from what camsim stored and not
    // from the memory of the old process.
    ASSERT_TRUE(sim_.Restart()) << sim_.Log();
    ASSERT_TRUE(WaitCallsWork(5000));
    ASSERT_EQ(Access_LoadConfig(module_.handle, &cfg), 0);
    char *a = cJSON_PrintUnformatted(saved);
    char *b = cJSON_PrintUnformatted(cfg);
    // Compares printed text, so values, nesting and key order must all have survived the restart.
    EXPECT_STREQ(a, b);
    free(a);
    free(b);
    cJSON_Delete(cfg);
    cJSON_Delete(saved);
}

TEST_F(AccessClient, RestCallReachesTheModuleAndItMayCallBack) {
    Init();
    // Must be set before the REST call is triggered, because the callback reads it while serving
    // that call.
    module_.saveFromCallback = true;
    std::string out;
    ASSERT_EQ(sim_.Ctl({"rest", "get", "/Onvif/Port?x=1"}, &out), 0);
    // The query string has to reach the module unchanged together with the path.
    EXPECT_NE(out.find("\"Seen\":\"/Onvif/Port?x=1\""), std::string::npos) << out;
    {
        std::lock_guard<std::mutex> g(module_.lock);
        ASSERT_EQ(module_.restUris.size(), 1u);
        EXPECT_EQ(module_.saveResult, 0)
            << "a call from inside the callback must not wait on itself";
    }
    // No module is registered as Nobody, so the command must fail and not be handed to the one
    // module that is there.
    EXPECT_NE(sim_.Ctl({"rest", "get", "/Onvif", "--module", "Nobody"}, &out), 0);
}

TEST_F(AccessClient, CallsFailWhileCamsimIsDownAndRecoverWithSubscriptions) {
    Init();
    ASSERT_EQ(
        Access_SubscribeEvent(module_.handle, "/Alarm/Subscribe/Status", 0, 0, OnEvent, &module_),
        0);
    ASSERT_EQ(sim_.Ctl({"alarm", "motion", "on"}), 0);
    ASSERT_TRUE(module_.WaitEvents(2, 5000));  // the state of every source, then the change

    sim_.Kill();
    // Gives the library time to notice the broken connection. The call after it tests the
    // disconnected state and not a connection that breaks under a call.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cJSON *reply = nullptr;
    auto start = Clock::now();
    EXPECT_EQ(Get("/Core/Version", &reply, 5000), ACCESS_ERR_DISCONNECTED);
    EXPECT_LT(ElapsedMs(start), 1000) << "disconnected calls fail fast";
    EXPECT_EQ(reply, nullptr);

    ASSERT_TRUE(sim_.Start()) << sim_.Log();
    ASSERT_TRUE(WaitCallsWork(5000));
    // Re-subscribed by the library itself: an alarm after the restart arrives.
    std::string out;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    do {
        // Ordinary calls can work again before the subscription has been renewed. The alarm is
        // therefore repeated until camsim reports that it was delivered to one subscriber.
        ASSERT_EQ(sim_.Ctl({"alarm", "tamper", "on", "--channel", "0"}, &out), 0);
        if (out.find("\"Delivered\":1") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    // After the restart: the state of every source again, then Vhide and Hide.
    ASSERT_TRUE(module_.WaitEvents(5, 5000));
    std::lock_guard<std::mutex> g(module_.lock);
    // Index 1 is the motion change from before the restart, since index 0 is the full state sent
    // on subscribing.
    const std::string &change = module_.events[1];
    EXPECT_EQ(change.rfind("/Alarm/Subscribe/Status ", 0), 0u) << change;
    EXPECT_NE(change.find("\"AlarmName\":\"Motion\""), std::string::npos) << change;
    EXPECT_NE(change.find("\"Status\":1"), std::string::npos) << change;
    // While an alarm is still on, its stop time is fourteen zeros.
    EXPECT_NE(change.find("\"StopTime\":\"00000000000000\""), std::string::npos) << change;
    bool vhide = false;
    // Skips the two events from before the restart. The full state list names Vhide as well, so
    // events that contain ResList do not count as the change being looked for.
    for (size_t i = 2; i < module_.events.size(); ++i)
        vhide |= module_.events[i].find("\"AlarmName\":\"Vhide\",") != std::string::npos &&
                 module_.events[i].find("\"ResList\"") == std::string::npos;
    EXPECT_TRUE(vhide);
}

// A subscriber first gets the state of every source as a "Data.ResList"
// array; each change then comes as one flat object with every field of the
// alarm intake, and the state request answers from the same state.
TEST_F(AccessClient, AlarmReportsHaveBothShapesAndTheFieldsOfTheAlarmIntake) {
    Init();
    ASSERT_EQ(
        Access_SubscribeEvent(module_.handle, "/Alarm/Subscribe/Status", 0, 0, OnEvent, &module_),
        0);
    // Waits for the full state first, so that it is certain to be event 0 and the two motion
    // changes are events 1 and 2.
    ASSERT_TRUE(module_.WaitEvents(1, 5000));
    ASSERT_EQ(sim_.Ctl({"alarm", "motion", "on", "--channel", "0"}), 0);
    ASSERT_EQ(sim_.Ctl({"alarm", "motion", "off", "--channel", "0"}), 0);
    ASSERT_TRUE(module_.WaitEvents(3, 5000));
    std::vector<std::string> events;
    {
        std::lock_guard<std::mutex> g(module_.lock);
        // Cuts off the URI that OnEvent put in front, leaving plain JSON to parse.
        for (const std::string &e : module_.events) events.push_back(e.substr(e.find(' ') + 1));
    }
    cJSON *first = cJSON_Parse(events[0].c_str());
    ASSERT_NE(first, nullptr);
    const cJSON *list = cJSON_GetObjectItem(cJSON_GetObjectItem(first, "Data"), "ResList");
    ASSERT_EQ(cJSON_GetArraySize(list), 3) << events[0];
    std::vector<std::string> names;
    const cJSON *e = nullptr;
    cJSON_ArrayForEach(e, list) {
        names.push_back(cJSON_GetObjectItem(e, "AlarmName")->valuestring);
        EXPECT_EQ(cJSON_GetObjectItem(e, "Status")->valueint, 0);
    }
    // The order matters later on, when the sources of the state request are checked by index.
    EXPECT_EQ(names, (std::vector<std::string>{"Motion", "Vhide", "Hide"}));
    cJSON_Delete(first);

    cJSON *off = cJSON_Parse(events[2].c_str());
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(off, "Data"), nullptr) << "a change is one flat object";
    EXPECT_STREQ(cJSON_GetObjectItem(off, "AlarmName")->valuestring, "Motion");
    for (const char *n :
         {"AlarmType", "AlarmSrcType", "Device", "Channel", "RegionId", "Stream", "Status"})
        EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItem(off, n))) << n;
    EXPECT_EQ(cJSON_GetObjectItem(off, "Status")->valueint, 0);
    // Once the alarm is over both times are filled in, as fourteen characters that are not all
    // zeros.
    for (const char *n : {"StartTime", "StopTime"}) {
        const cJSON *t = cJSON_GetObjectItem(off, n);
        ASSERT_TRUE(cJSON_IsString(t)) << n;
        EXPECT_EQ(strlen(t->valuestring), 14u) << n;
        EXPECT_STRNE(t->valuestring, "00000000000000") << n;
    }
    cJSON_Delete(off);

    // Tamper changes both names of the video-hide detector; the device URI
    // and camsimctl's status show the same state.
    ASSERT_EQ(sim_.Ctl({"alarm", "tamper", "on"}), 0);
    // Three events came before, and tamper adds one for Vhide and one for Hide, which makes five.
    ASSERT_TRUE(module_.WaitEvents(5, 5000));
    std::string status;
    ASSERT_EQ(sim_.Ctl({"alarm", "status"}, &status), 0);
    for (const char *want : {"\"AlarmName\":\"Vhide\"", "\"AlarmName\":\"Hide\""}) {
        size_t at = status.find(want);
        ASSERT_NE(at, std::string::npos) << status;
        EXPECT_NE(status.find("\"Status\":1", at), std::string::npos) << status;
    }
    cJSON *reply = nullptr;
    ASSERT_EQ(Get("/Alarm/Subscribe/Status", &reply), 0);
    ASSERT_EQ(Code(reply), 0);
    const cJSON *sources = cJSON_GetObjectItem(cJSON_GetObjectItem(reply, "Data"), "ResList");
    ASSERT_EQ(cJSON_GetArraySize(sources), 3);
    // Index 1 is Vhide, which is now on. Index 0 is Motion, which was switched off again above and
    // must not be affected by tamper.
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(sources, 1), "Status")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(sources, 0), "Status")->valueint, 0);
    cJSON_Delete(reply);
}

// A configuration service that registers modules properly and answers calls
// with {"Connection": n}, except that it holds the first `holdCalls` calls,
// whichever connections they come on, and once it holds them all misbehaves
// as `misbehave` says on each of those connections (bytes to send, given the
// ids of the calls it holds there). Frames it sends right behind the first
// registration reply come from `afterRegister`.
class FakeService {
public:
    using Misbehave = std::string (*)(const std::vector<uint64_t> &ids);

    // Listens on the given path and starts accepting. Errors are not thrown but left for Ok(), and
    // the accept thread runs only when the socket is ready. The path must fit into sun_path with
    // its ending zero: the one from TempSocketPath() has 35 characters.
    FakeService(const std::string &path, size_t holdCalls, Misbehave misbehave,
                std::string afterRegister = "")
        : path_(path),
          holdCalls_(holdCalls),
          misbehave_(misbehave),
          afterRegister_(std::move(afterRegister)) {
        listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        // Binding fails when the path already exists, so a leftover socket file is removed first.
        unlink(path.c_str());
        ok_ = listenFd_ >= 0 &&
              bind(listenFd_, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) == 0 &&
              listen(listenFd_, 8) == 0;
        if (ok_) acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    // Raises the flag under the lock, so that a thread about to wait in Serve() cannot miss the
    // wake-up. The acceptor is joined before the connection threads because it alone adds to that
    // list, which then no longer changes.
    ~FakeService() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        heldCv_.notify_all();
        if (acceptor_.joinable()) acceptor_.join();
        for (auto &t : conns_) t.join();
        if (listenFd_ >= 0) close(listenFd_);
        unlink(path_.c_str());
    }
    bool Ok() const { return ok_; }
    int Connections() const { return accepted_; }
    // The connections that held calls.
    std::vector<int> HeldOn() {
        std::lock_guard<std::mutex> g(lock_);
        return heldOn_;
    }
    // Frame types the service received, in order, on all connections.
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }

    // Turns a JSON text into the bytes of one wire frame. A bad fixture is recorded with
    // ADD_FAILURE, since an ASSERT cannot be used in a function that returns a value.
    static std::string Frame(const char *json) {
        WireDoc doc(cJSON_Parse(json));
        std::string bytes;
        if (!doc || Wire_Encode(doc.get(), &bytes) < 0)
            ADD_FAILURE() << "bad fixture frame " << json;
        return bytes;
    }

private:
    void AcceptLoop() {
        while (!stop_) {
            struct pollfd pfd = {listenFd_, POLLIN, 0};
            // Polls for 50 ms at a time so that the stop flag is noticed even when nobody
            // connects.
            if (poll(&pfd, 1, 50) <= 0) continue;
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Connections are numbered from 1 in the order they were accepted. Tests use the
            // number to tell an old connection from a new one.
            int n = ++accepted_;
            conns_.emplace_back([this, fd, n] { Serve(fd, n); });
        }
    }

    // Serves one connection until the other side hangs up or the service stops. Each frame is
    // recorded, then either answered normally or, if it is one of the calls to hold, answered with
    // the bytes from misbehave_.
    void Serve(int fd, int connection) {
        WireDecoder decoder;
        std::vector<uint64_t> held;
        while (!stop_) {
            WireDoc frame;
            int rc = Wire_ReadFrame(fd, &decoder, &frame, 50);
            // The read timed out without a complete frame, so the loop goes round to check the
            // stop flag.
            if (rc == -2) continue;
            if (rc != 0) break;  // the module hung up
            std::string type = Wire_Type(frame.get());
            uint64_t id = Wire_Id(frame.get());
            {
                std::lock_guard<std::mutex> g(lock_);
                received_.push_back(type);
            }
            // For a registration and any other plain request this frame with code 0 is already the
            // full answer. Calls get an envelope added below.
            WireDoc reply = Wire_NewFrame(WIRE_REPLY, id);
            cJSON_AddNumberToObject(reply.get(), "Code", 0);
            if (type == WIRE_CALL) {
                if (Hold(connection)) {
                    held.push_back(id);
                    std::unique_lock<std::mutex> g(lock_);
                    // Waits until all the calls to be held have arrived on whichever connections
                    // they use. The bad bytes then hit every caller while its call is in flight.
                    heldCv_.wait(g, [&] { return stop_ || heldOn_.size() == holdCalls_; });
                    // Releases the lock before sending, so that the other connections can go on
                    // while this one writes.
                    g.unlock();
                    Send(fd, misbehave_(held));
                    continue;
                }
                cJSON *env = cJSON_AddObjectToObject(reply.get(), "Reply");
                cJSON *h = cJSON_AddObjectToObject(env, "Header");
                cJSON_AddNumberToObject(h, "Code", 0);
                cJSON_AddNumberToObject(cJSON_AddObjectToObject(env, "Data"), "Connection",
                                        connection);
            }
            if (type == WIRE_REST_REPLY) continue;
            std::string bytes;
            Wire_Encode(reply.get(), &bytes);
            // The extra bytes go out in the same write as the reply, so they follow it directly.
            // Later connections get a plain answer, which lets a second registration succeed.
            if (type == WIRE_REGISTER && connection == 1) bytes += afterRegister_;
            Send(fd, bytes);
        }
        close(fd);
    }

    // True when this call is one of those held.
    bool Hold(int connection) {
        // The check and the entry happen under one lock, so calls arriving together on several
        // connections cannot push the number past the limit. With a limit of 0 no call is held and
        // misbehave_ is not used, so it may be null.
        std::lock_guard<std::mutex> g(lock_);
        if (heldOn_.size() >= holdCalls_) return false;
        heldOn_.push_back(connection);
        heldCv_.notify_all();
        return true;
    }

    static void Send(int fd, const std::string &bytes) {
        if (Wire_WriteAll(fd, bytes) < 0) ADD_FAILURE() << "fake service could not send";
    }

    std::string path_;
    size_t holdCalls_;
    // A plain function pointer, so the lambdas in the case table cannot capture anything and get
    // the call ids as their argument.
    Misbehave misbehave_;
    std::string afterRegister_;
    int listenFd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::vector<std::thread> conns_;  // touched by the acceptor only, joined after it
    std::mutex lock_;
    std::condition_variable heldCv_;
    std::vector<std::string> received_;
    std::vector<int> heldOn_;
};

// Makes a new directory for the socket, so that parallel runs do not share a path. mkdtemp writes
// the final name into the array, which is why it is not a pointer to a literal. An empty string
// means the directory could not be made.
std::string TempSocketPath() {
    char dir[] = "/tmp/access-fake-XXXXXX";
    if (!mkdtemp(dir)) return "";
    return std::string(dir) + "/camsim.sock";
}

// Sets an environment variable for one scope. In the tests it is declared before the FakeService
// and so outlives it: the old value comes back only after the service's threads have been joined.
struct ScopedEnv {
    ScopedEnv(const char *name, const std::string &value) : name_(name) {
        const char *old = getenv(name);
        // Copies the old text, because the setenv below may invalidate the pointer. The flag keeps
        // "was not set" apart from "was empty", which need different handling at the end.
        if (old) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    const char *name_;
    std::string old_;
    bool had_ = false;
};

// The fake service does not check passwords, so any text will do. The caller deletes the envelope.
cJSON *PlainGet() { return Envelope("get", "/Core/Version", "pw"); }

TEST(AccessClientGarbage, CallsInFlightFailThenTheLibraryRecovers) {
    struct Case {
        const char *name;
        FakeService::Misbehave misbehave;
        bool reconnects;  // a broken stream is given up; a bad reply fails only its call
    };
    // Frames start with a four-byte length, highest byte first. The explicit sizes are needed
    // because the bytes contain zeros: 9 is the prefix plus five braces, and 7 is the prefix plus
    // "[1]". The bad frames that break the stream cost the connection, while the last case is a
    // valid frame for each held call, with a string where the envelope should be.
    const Case cases[] = {
        {"malformed frame",
         [](const std::vector<uint64_t> &) { return std::string("\0\0\0\x05{{{{{", 9); }, true},
        {"oversized length prefix",
         [](const std::vector<uint64_t> &) {
             // Announces a body of 2147483647 bytes and sends only 64, so the library has to
             // refuse the length itself and not wait for the rest.
             return std::string("\x7f\xff\xff\xff", 4) + std::string(64, 'x');
         },
         true},
        {"body not an object",
         [](const std::vector<uint64_t> &) { return std::string("\0\0\0\x03[1]", 7); }, true},
        {"wrong frame type",
         [](const std::vector<uint64_t> &ids) {
             // Uses the id of a call that is really waiting, which leaves the frame type as the
             // only thing wrong.
             return FakeService::Frame(
                 ("{\"Type\":\"call\",\"Id\":" + std::to_string(ids[0]) + "}").c_str());
         },
         true},
        // A well-formed reply, but nested deeper than cJSON may recurse on a
        // wait lane's small stack (yet within cJSON's own limit).
        {"reply nested too deep",
         [](const std::vector<uint64_t> &ids) {
             std::string out;
             for (uint64_t id : ids) {
                 // The frame is put together by hand as text. With a one-digit id the body has
                 // 1879 bytes, which is 0x757, so the prefix becomes 00 00 07 57.
                 const std::string body =
                     "{\"Type\":\"reply\",\"Id\":" + std::to_string(id) +
                     ",\"Code\":0,\"Reply\":{\"Header\":{\"Code\":0},\"Data\":{\"Deep\":" +
                     std::string(900, '[') + std::string(900, ']') + "}}}";
                 const size_t n = body.size();
                 out += {static_cast<char>(n >> 24), static_cast<char>((n >> 16) & 0xff),
                         static_cast<char>((n >> 8) & 0xff), static_cast<char>(n & 0xff)};
                 out += body;
             }
             return out;
         },
         true},
        {"reply without an envelope",
         [](const std::vector<uint64_t> &ids) {
             std::string out;
             for (uint64_t id : ids)
                 out += FakeService::Frame(("{\"Type\":\"reply\",\"Id\":" + std::to_string(id) +
                                            ",\"Code\":0,\"Reply\":\"x\"}")
                                               .c_str());
             return out;
         },
         false},
    };
    // Used both as the number of callers and as the number of calls to hold. If there were fewer
    // callers, the service would go on waiting for the missing ones.
    const size_t kInFlight = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TempSocketPath();
        ScopedEnv env("CAMSIM_SOCKET", path);
        FakeService fake(path, kInFlight, c.misbehave);
        ASSERT_TRUE(fake.Ok());
        cJSON *reg = cJSON_Parse(R"({"SystemName":"tarq","ModuleName":"Onvif"})");
        AccessHandle handle = nullptr;
        ASSERT_EQ(Access_Init(&handle, reg, 0, nullptr, nullptr), 0);
        cJSON_Delete(reg);

        std::vector<std::thread> callers;
        // Starts at 1, which is neither success nor an expected error. Each thread writes its own
        // element only, so no lock is needed, and the results are read after the join.
        std::vector<int> results(kInFlight, 1);
        std::vector<int64_t> took(kInFlight, 0);
        for (size_t i = 0; i < kInFlight; i++) {
            callers.emplace_back([&, i] {
                cJSON *request = PlainGet();
                cJSON *reply = nullptr;
                auto start = Clock::now();
                // The 20-second time-out is twice the limit checked below, so a call that merely
                // timed out cannot pass.
                results[i] = Access_CallFunctions(handle, request, &reply, 20000);
                took[i] = ElapsedMs(start);
                EXPECT_EQ(reply, nullptr);
                cJSON_Delete(reply);
                cJSON_Delete(request);
            });
        }
        for (auto &t : callers) t.join();
        for (size_t i = 0; i < kInFlight; i++) {
            EXPECT_EQ(results[i], ACCESS_ERR_PROTOCOL) << "call " << i;
            EXPECT_LT(took[i], 10000) << "failed at once, not by its time-out";
        }

        // Calls work again, over a fresh connection when the stream broke,
        // else over one of those that carried the failed calls.
        int connection = 0;
        // A connection number of 0 means no call has succeeded yet, as the service counts from 1.
        // A reply without the number gives -1, which ends the loop and then fails the check when
        // one of the old connections is expected.
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (connection == 0 && Clock::now() < deadline) {
            cJSON *request = PlainGet();
            cJSON *reply = nullptr;
            if (Access_CallFunctions(handle, request, &reply, 2000) == 0) {
                const cJSON *n =
                    cJSON_GetObjectItem(cJSON_GetObjectItem(reply, "Data"), "Connection");
                connection = cJSON_IsNumber(n) ? n->valueint : -1;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            cJSON_Delete(reply);
            cJSON_Delete(request);
        }
        std::vector<int> heldOn = fake.HeldOn();
        ASSERT_EQ(heldOn.size(), kInFlight);
        // After a broken stream the answering connection must not be among those that held calls.
        // After a bad reply it must appear there exactly once, which also shows that the held
        // calls did not share it.
        EXPECT_EQ(std::count(heldOn.begin(), heldOn.end(), connection), c.reconnects ? 0 : 1)
            << "connection " << connection;
        Access_Unint(&handle);
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
}

// Garbage on the module's own connection (where events and REST calls come):
// the library gives it up, registers again, and calls go on working.
TEST(AccessClientGarbage, BrokenModuleConnectionIsRegisteredAgain) {
    std::string path = TempSocketPath();
    ScopedEnv env("CAMSIM_SOCKET", path);
    // Holds no calls, and sends five braces as a broken frame right behind the first registration
    // reply.
    FakeService fake(path, 0, nullptr, std::string("\0\0\0\x05{{{{{", 9));
    ASSERT_TRUE(fake.Ok());
    cJSON *reg = cJSON_Parse(R"({"SystemName":"tarq","ModuleName":"Onvif"})");
    AccessHandle handle = nullptr;
    ASSERT_EQ(Access_Init(&handle, reg, 0, nullptr, nullptr), 0);
    cJSON_Delete(reg);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    std::vector<std::string> received;
    do {
        received = fake.Received();
        // The second registration is the library's own doing, since the test does nothing here but
        // watch.
        if (std::count(received.begin(), received.end(), WIRE_REGISTER) >= 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    EXPECT_EQ(std::count(received.begin(), received.end(), WIRE_REGISTER), 2);
    // Both connections so far were made for registering. The one for calls is not opened before
    // the first call below.
    EXPECT_EQ(fake.Connections(), 2);
    cJSON *request = PlainGet();
    cJSON *reply = nullptr;
    // The second registration reaching the service is not yet its reply
    // reaching the library: until then calls answer "disconnected" at once.
    int rc = ACCESS_ERR_DISCONNECTED;
    deadline = Clock::now() + std::chrono::seconds(5);
    while (rc == ACCESS_ERR_DISCONNECTED && Clock::now() < deadline) {
        // Only "disconnected" is tried again. Any other error ends the loop and fails the check
        // after it.
        rc = Access_CallFunctions(handle, request, &reply, 2000);
        if (rc == ACCESS_ERR_DISCONNECTED)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(fake.Connections(), 3) << "calls have a connection of their own";
    cJSON_Delete(reply);
    cJSON_Delete(request);
    Access_Unint(&handle);
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

TEST(AccessClientGarbage, RestCallRightBehindTheRegistrationReplyIsServed) {
    std::string path = TempSocketPath();
    ScopedEnv env("CAMSIM_SOCKET", path);
    // The REST call travels in the same write as the registration reply, so the library may read
    // both at once and must not lose the bytes after the first frame.
    FakeService fake(
        path, 0, nullptr,
        FakeService::Frame(
            R"({"Type":"rest-call","Id":77,"Request":{"Header":{"Method":"get","Uri":"/Onvif/Port"}}})"));
    ASSERT_TRUE(fake.Ok());
    Module module;
    cJSON *reg = cJSON_Parse(R"({"SystemName":"tarq","ModuleName":"Onvif"})");
    // OnRest may run before this call has stored the handle. That is fine here because
    // saveFromCallback is off and the callback then does not use the handle.
    ASSERT_EQ(Access_Init(&module.handle, reg, 0, OnRest, &module), 0);
    cJSON_Delete(reg);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    std::vector<std::string> received;
    do {
        received = fake.Received();
        if (received.size() >= 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    // One registration and one REST reply, in this order, show that the call was answered on the
    // first connection without registering again.
    ASSERT_EQ(received, (std::vector<std::string>{WIRE_REGISTER, WIRE_REST_REPLY}));
    {
        std::lock_guard<std::mutex> g(module.lock);
        EXPECT_EQ(module.restUris, std::vector<std::string>{"/Onvif/Port"});
    }
    // Stopped before the local Module goes out of scope, because the library was given its address
    // for the callbacks.
    Access_Unint(&module.handle);
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

}  // namespace
