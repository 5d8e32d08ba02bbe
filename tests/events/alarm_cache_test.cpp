// The alarm status cache (main-loop request kinds 5 and 6): how reports of
// each size change it, which single-source changes raise an event for the
// push subscribers, and the request interface's checks.
#include "events/alarm_cache.h"

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/rest_node.h"
#include "events/alarm_intake.h"
#include "events/notify_delivery.h"
#include "events/subscription_list.h"
#include "platform/common_mem.h"
#include "runtime/async_task.h"
#include "runtime/manager_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/main_loop.h"

namespace {

// The record starts zeroed and strncpy leaves the last byte of AlarmName alone, so a name that is
// too long is cut but still terminated. Left-out arguments mean channel 0 and region 0, so
// Source("Motion", 1) addresses the Motion source there.
AlarmStatus Source(const char *name, int status, int channel = 0, int region = 0) {
    AlarmStatus s;
    memset(&s, 0, sizeof s);
    strncpy(s.AlarmName, name, sizeof s.AlarmName - 1);
    s.Status = status;
    s.Channel = channel;
    s.RegionId = region;
    return s;
}

// AlarmCache_Copy hands over an array the caller has to free, so the records are moved into a
// vector before COMMON_FREE. The check is an EXPECT because gtest's ASSERT macros need a function
// returning void.
std::vector<AlarmStatus> Cached() {
    AlarmStatusList list{};
    EXPECT_EQ(AlarmCache_Copy(&list), 0);
    std::vector<AlarmStatus> out(list.array, list.array + list.count);
    COMMON_FREE(list.array);
    return out;
}

// The event counts only when raised is nonzero.
struct Update {
    int result;
    int raised;
    AlarmEvent event;
};

// Calls the cache directly, past the request interface, so nothing is queued for subscribers here.
// The event is zeroed first, which keeps it readable when the update raises none.
Update Apply(std::vector<AlarmStatus> records) {
    Update u{0, 0, {0, 0}};
    u.result = AlarmCache_Update(records.data(), static_cast<int32_t>(records.size()), &u.event,
                                 &u.raised);
    return u;
}

// The cache outlives a single test, and the number of sources it holds decides how the next report
// is treated. One leftover source would turn a first report into a replacement or an ignored one,
// so the cache is emptied on both sides of each test.
class AlarmCacheTest : public ::testing::Test {
protected:
    void SetUp() override { AlarmCache_ClearForTest(); }
    void TearDown() override { AlarmCache_ClearForTest(); }
};

TEST_F(AlarmCacheTest, FirstReportFillsTheCacheWithoutAnEvent) {
    // Motion is already active here, yet filling an empty cache counts as a starting state and not
    // as a change.
    Update u = Apply({Source("Motion", 1), Source("Vhide", 0), Source("Hide", 0)});
    EXPECT_EQ(u.result, 0);
    EXPECT_EQ(u.raised, 0);
    std::vector<AlarmStatus> cache = Cached();
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_STREQ(cache[0].AlarmName, "Motion");
    EXPECT_EQ(cache[0].Status, 1);
    // A report of the same size replaces it position by position, silently.
    u = Apply({Source("Motion", 0), Source("Vhide", 1), Source("Hide", 1)});
    EXPECT_EQ(u.raised, 0);
    cache = Cached();
    EXPECT_EQ(cache[0].Status, 0);
    EXPECT_EQ(cache[1].Status, 1);
}

TEST_F(AlarmCacheTest, SingleSourceChangesUpdateTheSourceAndRaiseTheirEvent) {
    // The two Motion sources differ only in channel. Matching by name alone would change index 0
    // in the second step, where index 3 is expected.
    Apply({Source("Motion", 0, 0, 0), Source("Vhide", 0, 0, 0), Source("Hide", 0, 0, 0),
           Source("Motion", 0, 1, 0)});
    // The steps run in order on one cache, so each expected list builds on the one before: the
    // second step gives {1, 0, 0, 1} because the first already set index 0. Moving or inserting a
    // step changes the lists after it.
    struct {
        AlarmStatus record;
        int raised;
        AlarmEvent event;
        std::vector<int> statuses;  // the cache's Status values afterwards
    } steps[] = {
        {Source("Motion", 1), 1, {ALARM_EVENT_MOTION, 1}, {1, 0, 0, 0}},
        {Source("Motion", 1, 1), 1, {ALARM_EVENT_MOTION, 1}, {1, 0, 0, 1}},
        {Source("Motion", 0), 1, {ALARM_EVENT_MOTION, 0}, {0, 0, 0, 1}},
        {Source("Vhide", 1), 1, {ALARM_EVENT_TAMPER, 1}, {0, 1, 0, 1}},
        // No cached source matches: the cache stays, the event is still raised.
        {Source("Vhide", 0, 7, 7), 1, {ALARM_EVENT_TAMPER, 0}, {0, 1, 0, 1}},
        // "Hide" updates the cache but is no single-source event.
        {Source("Hide", 1), 0, {0, 0}, {0, 1, 1, 1}},
        {Source("Other", 1), 0, {0, 0}, {0, 1, 1, 1}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.record.AlarmName) + " ch " +
                     std::to_string(step.record.Channel));
        // One record against four cached sources takes the single-source path.
        Update u = Apply({step.record});
        EXPECT_EQ(u.result, 0);
        EXPECT_EQ(u.raised, step.raised);
        if (step.raised) {
            EXPECT_EQ(u.event.kind, step.event.kind);
            EXPECT_EQ(u.event.state, step.event.state);
        }
        // The whole cache is compared, so a change that lands on a wrong source shows up as well.
        std::vector<int> statuses;
        for (const AlarmStatus &s : Cached()) statuses.push_back(s.Status);
        EXPECT_EQ(statuses, step.statuses);
    }
}

// With one source cached, a one-record report is also a report of the same size, and that rule
// wins: Motion going from 1 to 0 raises nothing, though the same change in a larger cache does.
TEST_F(AlarmCacheTest, ACacheOfOneSourceIsReplacedSilently) {
    EXPECT_EQ(Apply({Source("Motion", 1)}).raised, 0);
    EXPECT_EQ(Apply({Source("Motion", 0)}).raised, 0);
    EXPECT_EQ(Cached()[0].Status, 0);
}

TEST_F(AlarmCacheTest, ASmallerReportOfSeveralSourcesIsLoggedAndIgnored) {
    Apply({Source("Motion", 0), Source("Vhide", 0), Source("Hide", 0)});
    LogCapture log;
    Update u = Apply({Source("Motion", 1), Source("Vhide", 1)});
    // An ignored report still returns 0, so the log line and the unchanged cache are what tell it
    // from an accepted one.
    EXPECT_EQ(u.result, 0);
    EXPECT_EQ(u.raised, 0);
    EXPECT_EQ(log.Count("unknow case , incoming status count 2 , cache status count 3\n"), 1);
    // Both incoming records carry status 1, so a partly applied report would leave a 1 behind.
    for (const AlarmStatus &s : Cached()) EXPECT_EQ(s.Status, 0);
}

// The request interface: sizes and counts are checked, a copy belongs to the
// caller, and a raised event is queued for the push subscriber at once (in
// the order of the changes) and task 5, the delivery, is started.
std::atomic<int> g_tasks{0};
std::atomic<uint32_t> g_id{0};

// The id is stored before the counter goes up, so a test that sees g_tasks at 1 can rely on g_id.
void RecordTask(uint32_t id, void * /*payload*/, int /*len*/) {
    g_id = id;
    g_tasks.fetch_add(1);
}

TEST_F(AlarmCacheTest, RequestKindsCheckTheirArgumentsAndQueueTheEvent) {
    static AsyncTaskRunner *runner = nullptr;  // lives for the test program
    if (!runner) {
        ASSERT_EQ(Utils_AsyncTaskInit(&runner, RecordTask), 0);
    }
    MqHandle *queue = OnvifMain_Queue();
    OnvifMain_SetHandles(queue, runner);
    // The list has to exist before a node is added, and the subscriber and the open delivery have
    // to be there before the event is raised.
    ASSERT_EQ(OnvifEvent_ListCreate(8), 0);
    OnvifEventNode consumer;
    memset(&consumer, 0, sizeof consumer);
    strcpy(consumer.host, "127.0.0.1");  // never sent to: the task only records
    consumer.port = 9;
    ASSERT_EQ(OnvifEvent_AddNode(consumer, true, nullptr), EVENT_NODE_ADDED);
    NotifyDelivery_Open();
    LogCapture log;

    int32_t result = 0;
    AlarmStatusList list{};
    // The last argument is the size of the output buffer; 4 is not the size of an AlarmStatusList,
    // so the request is refused.
    HandleReqAppData(ONVIF_REQ_GET_ALARM_STATUS, nullptr, 0, &result, &list, 4);
    EXPECT_EQ(log.Count("request size error\n"), 1);
    HandleReqAppData(ONVIF_REQ_GET_ALARM_STATUS, nullptr, 0, &result, &list, sizeof list);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(list.count, 0);
    // An empty cache is a success with no array, so there is nothing to free.
    EXPECT_EQ(list.array, nullptr);

    std::vector<AlarmStatus> three = {Source("Motion", 0), Source("Vhide", 0), Source("Hide", 0)};
    AlarmStatusList in{0, three.data()};
    result = 0;
    // Refused for its count of 0 although the size is right; the next request has a good count but
    // a size of 4. Together they give the two "param error" lines.
    HandleReqAppData(ONVIF_REQ_SET_ALARM_STATUS, &in, sizeof in, &result, nullptr, 0);
    in.count = 3;
    HandleReqAppData(ONVIF_REQ_SET_ALARM_STATUS, &in, 4, &result, nullptr, 0);
    EXPECT_EQ(log.Count("param error\n"), 2);
    HandleReqAppData(ONVIF_REQ_SET_ALARM_STATUS, &in, sizeof in, &result, nullptr, 0);
    EXPECT_EQ(result, 0);

    AlarmStatus motion = Source("Motion", 1);
    AlarmStatusList one{1, &motion};
    HandleReqAppData(ONVIF_REQ_SET_ALARM_STATUS, &one, sizeof one, &result, nullptr, 0);
    // Exactly one entry: the three-source report filled the empty cache silently, and only the
    // Motion change after it was queued.
    EXPECT_EQ(NotifyDelivery_Backlog(), 1u);
    // The task runs asynchronously, so this polls for up to 500 times 2 ms, about one second.
    for (int i = 0; i < 500 && g_tasks.load() == 0; ++i) usleep(2000);
    EXPECT_EQ(g_tasks.load(), 1);
    EXPECT_EQ(g_id.load(), static_cast<uint32_t>(ONVIF_TASK_SEND_EVENT));

    HandleReqAppData(ONVIF_REQ_GET_ALARM_STATUS, nullptr, 0, &result, &list, sizeof list);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.array[0].Status, 1);
    list.array[0].Status = 9;  // the caller's copy, not the cache
    COMMON_FREE(list.array);
    EXPECT_EQ(Cached()[0].Status, 1);
    // RecordTask only notes the task, so the test runs the delivery itself. Closing comes first,
    // so that the queued event is not sent to the consumer.
    NotifyDelivery_Close();
    NotifyDelivery_Run();  // the recorded task 5, closed: it only ends
    OnvifEvent_ListDestroy();
    OnvifMain_SetHandles(queue, nullptr);
}

// The intake callback: what it refuses (with its log texts) and what it
// hands to the cache through the main loop, in both report shapes.
TEST_F(AlarmCacheTest, IntakeRefusesMalformedReportsAndFeedsTheCache) {
    // The loop handles what the callback puts on its queue. It is declared before ctx, which holds
    // that queue, and so is destroyed after it.
    TestMainLoop loop(HandleReqAppData);
    RestOnvifContext ctx;
    ctx.queue.store(loop.Queue());
    LogCapture log;
    JsonPtr empty(Common_Json_Parse(R"({"Data":{"ResList":[]}})"));
    // Refused reports return 0 too, so the log texts and the empty cache are the evidence of
    // refusal.
    EXPECT_EQ(RestAccessAlarmReport(nullptr, "/Alarm/Subscribe/Status", nullptr, nullptr, &ctx), 0);
    EXPECT_EQ(
        RestAccessAlarmReport(nullptr, "/Alarm/Subscribe/Status", empty.get(), nullptr, nullptr),
        0);
    EXPECT_EQ(log.Count("event info was null or user data was null\n"), 2);
    EXPECT_EQ(RestAccessAlarmReport(nullptr, "/Alarm/Subscribe/Status", empty.get(), nullptr, &ctx),
              0);
    EXPECT_EQ(log.Count("array size error 0\n"), 1);
    EXPECT_TRUE(Cached().empty());

    // The list shape: three sources fill the empty cache, setting up the single-source report
    // below.
    JsonPtr list(Common_Json_Parse(
        R"({"Data":{"ResList":[{"AlarmName":"Motion"},{"AlarmName":"Vhide"},{"AlarmName":"Hide"}]}})"));
    RestAccessAlarmReport(nullptr, "/Alarm/Subscribe/Status", list.get(), nullptr, &ctx);
    // The flat shape has one source's fields at the top level. It counts as one record against
    // three cached, so it updates the matching Hide entry in place.
    JsonPtr flat(Common_Json_Parse(R"({"AlarmName":"Hide","Status":1,"RegionId":0,)"
                                   R"("StartTime":"20240101120000","StopTime":"00000000000000"})"));
    RestAccessAlarmReport(nullptr, "/Alarm/Subscribe/Status", flat.get(), nullptr, &ctx);
    EXPECT_EQ(
        log.Count("match node Hide status 1 region id 0 20240101120000 00000000000000 cnt 1\n"), 1);
    // The cache is read without waiting, so this relies on the main loop having handled the report
    // by the time the callback returns.
    std::vector<AlarmStatus> cache = Cached();
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_STREQ(cache[2].AlarmName, "Hide");
    EXPECT_EQ(cache[2].Status, 1);
}

}  // namespace
