// The subscription list: its bound, ids, renewal by lookups, the expiry
// sweep on an injected clock, the copies the notifications send to, and
// concurrent use by handlers, the sweep and the notification passes.
#include "events/subscription_list.h"

#include <string.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "events/event_clock.h"

namespace {

// Time in milliseconds. It is atomic because the sweep thread of the concurrency test advances it
// while other threads read it through FakeNow. The start value leaves room to step back 500000
// without going below zero.
std::atomic<uint64_t> g_now{1000000};
uint64_t FakeNow() { return g_now.load(); }

// Zeroing first leaves isPullPoint at 0 and guarantees a terminator after strncpy, which copies at
// most one byte less than the field holds.
OnvifEventNode Push(const char *host, int port) {
    OnvifEventNode n;
    memset(&n, 0, sizeof n);
    strncpy(n.host, host, sizeof n.host - 1);
    n.port = port;
    return n;
}

OnvifEventNode Pull() {
    OnvifEventNode n;
    memset(&n, 0, sizeof n);
    n.isPullPoint = 1;
    return n;
}

class SubscriptionListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake clock goes in before the list exists, so no record is stamped with real time.
        // g_now is reset because tests move it.
        EventClock_SetMonotonicForTest(FakeNow);
        g_now = 1000000;
        ASSERT_EQ(OnvifEvent_ListCreate(8), 0);
    }
    void TearDown() override {
        OnvifEvent_ListDestroy();
        EventClock_SetMonotonicForTest(nullptr);
    }
    // Passing true asks the list to assign the id, which is read back from the copy it fills in.
    // With false the id in the node is kept.
    uint32_t Add(const OnvifEventNode &n) {
        OnvifEventNode added;
        EXPECT_EQ(OnvifEvent_AddNode(n, true, &added), EVENT_NODE_ADDED);
        return added.id;
    }
};

TEST_F(SubscriptionListTest, BoundRefusesNewRecordsUntilOneGoes) {
    std::set<uint32_t> ids;
    // Odd turns add pull points and even ones push subscribers, four of each, so both kinds count
    // towards the one bound. A repeated id would leave the set smaller than 8.
    for (int i = 0; i < 8; ++i) ids.insert(Add(i % 2 ? Pull() : Push("1.2.3.4", 80)));
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids.count(0), 0u);  // 0 is kept for pull points of unknown references
    OnvifEventNode added;
    EXPECT_EQ(OnvifEvent_AddNode(Pull(), true, &added), EVENT_NODE_FULL);
    EXPECT_EQ(OnvifEvent_AddNode(Pull(), false, &added), EVENT_NODE_FULL);
    EXPECT_EQ(OnvifEvent_Count(), 8);
    ASSERT_EQ(OnvifEvent_RemoveById(*ids.begin()), 0);
    EXPECT_EQ(OnvifEvent_AddNode(Pull(), false, &added), EVENT_NODE_ADDED);
    EXPECT_EQ(added.id, 0u);  // kept as given
}

TEST_F(SubscriptionListTest, NoListBeforeStartOrAfterStop) {
    // SetUp has already made a list, so it is dropped here. TearDown then destroys again, which
    // means ListDestroy must accept being called with no list.
    OnvifEvent_ListDestroy();
    OnvifEventNode found;
    EXPECT_EQ(OnvifEvent_AddNode(Pull(), true, &found), EVENT_NODE_NO_LIST);
    EXPECT_EQ(OnvifEvent_Renew(1, &found), -1);
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 0);
    // -1 tells a missing list apart from an empty one, which counts 0.
    EXPECT_EQ(OnvifEvent_Count(), -1);
    EXPECT_TRUE(OnvifEvent_PushSubscribers().empty());
}

TEST_F(SubscriptionListTest, SweepRemovesRecordsIdleForMoreThan150Seconds) {
    uint32_t renewed = Add(Pull());
    uint32_t idle = Add(Push("1.2.3.4", 80));
    uint32_t edge = Add(Pull());
    // All three records are stamped 1000000. The renewal at 1100000 restamps one of them, so at
    // 1150001 the other two are 150001 ms old and go, while the renewed one is only 50001 ms old.
    g_now += 100000;
    ASSERT_EQ(OnvifEvent_Renew(renewed, nullptr), 0);
    g_now += 50000;  // edge and idle: exactly 150 s
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 0);
    g_now += 1;
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 2);
    EXPECT_EQ(OnvifEvent_Renew(idle, nullptr), -1);
    EXPECT_EQ(OnvifEvent_Renew(edge, nullptr), -1);
    // This lookup is itself a renewal and stamps the record 1150001. The clock then drops to
    // 650001, where a plain unsigned subtraction would wrap to a huge age.
    EXPECT_EQ(OnvifEvent_Renew(renewed, nullptr), 0);
    // A clock that went backwards does not make a record look ancient.
    g_now -= 500000;
    EXPECT_EQ(OnvifEvent_ExpireNodes(), 0);
    EXPECT_EQ(OnvifEvent_Count(), 1);
}

TEST_F(SubscriptionListTest, RenewByTextMatchesTheWholeId) {
    OnvifEventNode a = Pull(), b = Pull();
    a.id = 12;
    b.id = 123;
    OnvifEvent_AddNode(a, false, nullptr);
    OnvifEvent_AddNode(b, false, nullptr);
    // 12 is a prefix of 123, so a prefix match could pick the wrong record. The id must follow an
    // underscore and end at a non-digit or the end of the text: 1234 finds nothing although it
    // begins with 123.
    struct {
        const char *text;
        int result;
        uint32_t id;
    } cases[] = {
        {"<a>PullPoint_2024-01-01T00:00:00Z_123</a>", 0, 123},
        {"..._12<", 0, 12},
        {"..._12", 0, 12},
        {"..._1234", -1, 0},
        {"...12", -1, 0},
        {"", -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        OnvifEventNode found;
        ASSERT_EQ(OnvifEvent_RenewByText(c.text, strlen(c.text), &found), c.result);
        if (c.result == 0) {
            EXPECT_EQ(found.id, c.id);
        }
    }
}

TEST_F(SubscriptionListTest, PushSubscribersAreCopiesInListOrder) {
    Add(Push("10.0.0.1", 81));
    Add(Pull());
    Add(Push("10.0.0.2", 82));
    std::vector<OnvifEventNode> push = OnvifEvent_PushSubscribers();
    ASSERT_EQ(push.size(), 2u);
    EXPECT_STREQ(push[0].host, "10.0.0.1");
    EXPECT_STREQ(push[1].host, "10.0.0.2");
    EXPECT_NE(push[0].serial, push[1].serial);
    // A removed serial is gone for good; ids of the copies stay findable.
    EXPECT_EQ(OnvifEvent_RemoveBySerial(push[0].serial), 0);
    EXPECT_EQ(OnvifEvent_RemoveBySerial(push[0].serial), -1);
    EXPECT_EQ(OnvifEvent_Renew(push[1].id, nullptr), 0);
}

TEST_F(SubscriptionListTest, PullStateChangesOnlyTheRecordItWasReadFrom) {
    OnvifEventNode first, second;
    // With equal ids, only the serial tells these two apart. A lookup by id 0 returns the earlier
    // record.
    OnvifEvent_AddNode(Pull(), false, &first);  // two pull points with id 0
    OnvifEvent_AddNode(Pull(), false, &second);
    // The callback receives the stored state and returns its replacement, so 0 and 0 become 2 and
    // 1 in the second record only.
    ASSERT_EQ(OnvifEvent_UpdatePullState(second.serial,
                                         [](const PullState &s) {
                                             return PullState{s.motion + 2, s.tamper + 1};
                                         }),
              0);
    OnvifEventNode found;
    ASSERT_EQ(OnvifEvent_Renew(0, &found), 0);
    EXPECT_EQ(found.serial, first.serial);
    EXPECT_EQ(found.pullState.motion, 0);
    EXPECT_EQ(found.pullState.tamper, 0);
    OnvifEvent_RemoveBySerial(first.serial);
    // With the first record gone, the same lookup by id 0 now reaches the second and shows its
    // changed state.
    ASSERT_EQ(OnvifEvent_Renew(0, &found), 0);
    EXPECT_EQ(found.pullState.motion, 2);
    EXPECT_EQ(found.pullState.tamper, 1);
    OnvifEvent_RemoveBySerial(second.serial);
    EXPECT_EQ(OnvifEvent_UpdatePullState(second.serial, [](const PullState &s) { return s; }), -1);
}

// Handlers, the sweep and the notification passes at once: every record is
// accounted for and ThreadSanitizer sees the lock around all of it.
TEST_F(SubscriptionListTest, ConcurrentUseKeepsTheListConsistent) {
    // The list of 8 from SetUp is replaced by one of 64, giving the threads more records to
    // contend over.
    OnvifEvent_ListDestroy();
    ASSERT_EQ(OnvifEvent_ListCreate(64), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> full{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                OnvifEventNode added;
                EventNodeAddResult r =
                    OnvifEvent_AddNode(t % 2 ? Pull() : Push("127.0.0.1", 9), true, &added);
                if (r == EVENT_NODE_FULL) {
                    full.fetch_add(1);
                    continue;
                }
                ASSERT_EQ(r, EVENT_NODE_ADDED);
                // Results are ignored from here on, because the sweep or the notification thread
                // may already have removed the record.
                OnvifEvent_Renew(added.id, nullptr);
                OnvifEvent_UpdatePullState(added.serial, [](const PullState &s) {
                    return PullState{s.motion ^ 1, s.tamper ^ 1};
                });
                if (i % 3 == 0) OnvifEvent_RemoveById(added.id);
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop.load()) {
            // Each step exceeds the 150000 ms limit, so records stamped before it are due at the
            // next sweep unless renewed in between.
            g_now += 200000;
            OnvifEvent_ExpireNodes();
        }
    });
    threads.emplace_back([&] {
        while (!stop.load()) {
            // The loop walks a vector of copies, so removing records from the list does not
            // disturb the iteration.
            for (const OnvifEventNode &n : OnvifEvent_PushSubscribers())
                OnvifEvent_RemoveBySerial(n.serial);
        }
    });
    // The four workers are joined first. The last two threads loop until stop is set, so joining
    // them earlier would hang.
    for (int t = 0; t < 4; ++t) threads[t].join();
    stop = true;
    threads[4].join();
    threads[5].join();
    // The final count depends on thread timing, so only its range can be checked.
    int count = OnvifEvent_Count();
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 64);
}

TEST(EventClock, UtcTexts) {
    // The cases cover leap days, a second before 1970, and times past the signed 32-bit limit:
    // 2147483648 is 03:14:08, and 120 more gives 03:16:08. Values beyond the year 9999 or before
    // year 1 are clamped to the nearest end.
    struct {
        int64_t seconds;
        const char *text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1709251199, "2024-02-29T23:59:59Z"},
        {2147483647, "2038-01-19T03:14:07Z"},
        {2147483648LL + 120, "2038-01-19T03:16:08Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {253402300799LL, "9999-12-31T23:59:59Z"},
        {253402300800LL, "9999-12-31T23:59:59Z"},
        {INT64_MIN, "0001-01-01T00:00:00Z"},
    };
    for (const auto &c : cases) EXPECT_EQ(EventClock_UtcText(c.seconds), c.text) << c.seconds;
}

}  // namespace
