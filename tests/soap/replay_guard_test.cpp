// Replay protection: nonce counts per Digest nonce, UsernameToken nonce and
// Created pairs in their window, what a full table refuses (and what never)
// and the Created time reader.
#include "soap/replay_guard.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "runtime/settings.h"
#include "tests/support/log_capture.h"

namespace {

// A token whose Created text is written from its time, as a client would.
std::string CreatedText(int64_t sec) { return "created@" + std::to_string(sec); }
// From an unknown client: no repeats.
ReplayVerdict TokenCheck(const std::string &nonce, int64_t createdSec) {
    return Replay_TokenCheck(ReplayToken{nonce, CreatedText(createdSec), createdSec, ""},
                             createdSec);
}
ReplayVerdict TokenCommit(const std::string &nonce, int64_t createdSec, int64_t nowSec,
                          int64_t windowSec) {
    return Replay_TokenCommit(ReplayToken{nonce, CreatedText(createdSec), createdSec, ""}, nowSec,
                              windowSec);
}

class ReplayGuard : public ::testing::Test {
protected:
    void SetUp() override { Replay_ResetForTest(); }
    void TearDown() override { Replay_ResetForTest(); }
};

TEST_F(ReplayGuard, DigestCountIsGoodOnceAndOnlyAcceptedCountsAreRecorded) {
    const std::string n = "nonce-a";
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, 1, 100));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, 1, 100));  // checking records nothing
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, 1, 100, 101, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, 1, 100));  // the same header again
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, 3, 100));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, 3, 100, 102, 300));
    // Two copies that both passed the check: the second to commit is the replay.
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, 4, 100, 103, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCommit(n, 4, 100, 103, 300));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck("nonce-b", 1, 100));  // per nonce
}

// Requests a client sends in parallel on one nonce arrive in any order: a
// lower count that was never used is good within the window below the
// highest, once; one further below is refused.
TEST_F(ReplayGuard, AnUnusedLowerDigestCountIsGoodWithinTheWindow) {
    const std::string n = "nonce-parallel";
    const uint32_t w = REPLAY_DIGEST_COUNT_WINDOW;
    // Five requests, committed in the order they overtook each other.
    for (uint32_t nc : {2u, 5u, 1u, 4u, 3u}) {
        SCOPED_TRACE(nc);
        EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, nc, 100));
        EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, nc, 100, 101, 300));
    }
    for (uint32_t nc : {1u, 2u, 3u, 4u, 5u}) EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, nc, 100));

    // A jump keeps what was used within the window and forgets the rest.
    const uint32_t high = 5 + w;  // 5 is now exactly the window below
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, high, 100, 102, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, 5, 100));   // used, still in the window
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, 4, 100));   // below the window
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, 6, 100));  // unused, in the window
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, high - 1, 100));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, high, 100));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, high - 1, 100, 102, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, high - 1, 100));
    // Steps of one and of less than the window carry the used counts along.
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, high + 1, 100, 103, 300));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, high + 10, 100, 103, 300));
    for (uint32_t nc : {high - 1, high, high + 1, high + 10})
        EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, nc, 100)) << nc;
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, high + 9, 100));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, high + 10 - w, 100));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, high + 9 - w, 100));
    // A jump past the whole window leaves only the new highest used.
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, high + 10 + 2 * w, 100, 104, 300));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, high + 10 + w, 100));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, high + 10 + 2 * w, 100));
}

// A busy client's tokens never lock out one whose clock lags: a thousand
// and more accepted within a second leave every fresh nonce of the window
// good, however far back in it its Created lies.
TEST_F(ReplayGuard, ABusyClientDoesNotLockOutALaggingOne) {
    const int64_t now = 1800000000;
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(REPLAY_FRESH, TokenCommit("busy" + std::to_string(i), now, now, 300));
    for (int64_t lag : {1, 5, 20, 60, 250, 300}) {
        SCOPED_TRACE(lag);
        const std::string nonce = "lagging" + std::to_string(lag);
        EXPECT_EQ(REPLAY_FRESH, TokenCheck(nonce, now - lag));
        EXPECT_EQ(REPLAY_FRESH, TokenCommit(nonce, now - lag, now, 300));
        EXPECT_EQ(REPLAY_SEEN, TokenCheck(nonce, now - lag));
    }
    EXPECT_EQ(REPLAY_SEEN, TokenCheck("busy0", now));
    EXPECT_EQ(REPLAY_SEEN, TokenCheck("busy3999", now));
}

// A small bound, to see what a full table does.
class SmallReplayTables : public ReplayGuard {
protected:
    void SetUp() override {
        setenv("ONVIF_REPLAY_TABLE_MAX", "64", 1);
        Settings_ReloadForTest();
        ReplayGuard::SetUp();
    }
    void TearDown() override {
        unsetenv("ONVIF_REPLAY_TABLE_MAX");
        Settings_ReloadForTest();
        ReplayGuard::TearDown();
    }
};

TEST_F(SmallReplayTables, ExpiredEntriesGoFirstThenTheOldestEighthOnceAnEpisode) {
    LogCapture log;
    // Expired entries make the room: nothing needs to be refused.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(REPLAY_FRESH, TokenCommit("old" + std::to_string(i), 1000, 1000, 300));
    EXPECT_EQ(REPLAY_FRESH, TokenCommit("late", 2000, 2000, 300));
    EXPECT_EQ(REPLAY_FRESH, TokenCheck("other", 1000));
    EXPECT_EQ(log.CountContaining("replay table full"), 0);

    // Live entries only: the oldest eighth goes, and what is as old as they
    // were cannot be told from a replay; everything younger still can.
    Replay_ResetForTest();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(REPLAY_FRESH, TokenCommit("t" + std::to_string(i), 1000 + i, 1100, 300));
    EXPECT_EQ(REPLAY_FRESH, TokenCommit("newest", 1100, 1100, 300));
    EXPECT_EQ(REPLAY_SEEN, TokenCheck("t0", 1000));
    EXPECT_EQ(REPLAY_SEEN, TokenCheck("unseen", 1007));
    EXPECT_EQ(REPLAY_FRESH, TokenCheck("unseen", 1008));
    EXPECT_EQ(REPLAY_SEEN, TokenCheck("t8", 1008));
    EXPECT_EQ(REPLAY_SEEN, TokenCheck("newest", 1100));
    // One line for the episode, however often it evicts within a window.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(REPLAY_FRESH, TokenCommit("u" + std::to_string(i), 1100, 1101, 300));
    EXPECT_EQ(log.CountContaining("UsernameToken nonce replay table full"), 1);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(REPLAY_FRESH, TokenCommit("v" + std::to_string(i), 1390, 1390, 300));
    EXPECT_EQ(log.CountContaining("UsernameToken nonce replay table full"), 1);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(REPLAY_FRESH, TokenCommit("w" + std::to_string(i), 1600 + i, 1700, 300));
    EXPECT_EQ(log.CountContaining("UsernameToken nonce replay table full"), 2);

    // The Digest table alike: a dropped nonce's next count gets a fresh challenge.
    for (int i = 0; i < 65; ++i)
        ASSERT_EQ(REPLAY_FRESH,
                  Replay_DigestCommit("d" + std::to_string(i), 1, 1000 + i, 2000, 10000));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck("d0", 2, 1000));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck("d8", 2, 1008));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck("d8", 1, 1008));
    EXPECT_EQ(log.CountContaining("Digest nonce replay table full"), 1);
}

TEST_F(ReplayGuard, TokenNonceAndCreatedAreGoodOnceWithinTheWindow) {
    EXPECT_EQ(REPLAY_FRESH, TokenCheck("n1", 1000));
    EXPECT_EQ(REPLAY_FRESH, TokenCommit("n1", 1000, 1010, 300));
    EXPECT_EQ(REPLAY_SEEN, TokenCheck("n1", 1000));
    EXPECT_EQ(REPLAY_SEEN, TokenCommit("n1", 1000, 1020, 300));
    EXPECT_EQ(REPLAY_FRESH, TokenCheck("n2", 1000));
    // A client that keeps its nonce sends a new Created with each request:
    // the digest over the pair is a new proof each time.
    for (int64_t t : {1001, 1002, 1003}) {
        EXPECT_EQ(REPLAY_FRESH, TokenCheck("n1", t)) << t;
        EXPECT_EQ(REPLAY_FRESH, TokenCommit("n1", t, 1010, 300)) << t;
        EXPECT_EQ(REPLAY_SEEN, TokenCheck("n1", t)) << t;
    }
    // The Created as sent counts, not the second it names: another text of
    // the same time is another digest. The parts cannot be shifted between
    // nonce and Created to hit a pair that was used.
    const int64_t t = 1715941230;
    const ReplayToken used{"n1", "2024-05-17T10:20:30Z", t, ""};
    EXPECT_EQ(REPLAY_FRESH, Replay_TokenCheck(used, t));
    EXPECT_EQ(REPLAY_FRESH, Replay_TokenCommit(used, t, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCheck(used, t));
    for (const ReplayToken &other : {ReplayToken{"n1", "2024-05-17T10:20:30.000Z", t, ""},
                                     ReplayToken{"n12", "024-05-17T10:20:30Z", t, ""},
                                     ReplayToken{"n", "12024-05-17T10:20:30Z", t, ""}})
        EXPECT_EQ(REPLAY_FRESH, Replay_TokenCheck(other, t)) << other.nonce << other.created;
}

// A client that keeps its nonce and writes Created in milliseconds sends the
// same pair with requests of one millisecond: its own client may repeat a
// pair for a moment, a bounded number of times; nobody else, and not later.
TEST_F(ReplayGuard, ItsClientMayRepeatAPairForAMomentNobodyElse) {
    const int64_t t = 1000;
    const ReplayToken first{"kept", "2024-05-17T10:20:30.431Z", t, "10.0.0.5"};
    ASSERT_EQ(REPLAY_FRESH, Replay_TokenCommit(first, t, 300));
    for (uint32_t i = 0; i < REPLAY_TOKEN_REPEAT_MAX; ++i) {
        SCOPED_TRACE(i);
        const int64_t now = t + static_cast<int64_t>(i % (REPLAY_TOKEN_REPEAT_SEC + 1));
        EXPECT_EQ(REPLAY_FRESH, Replay_TokenCheck(first, now));
        EXPECT_EQ(REPLAY_FRESH, Replay_TokenCommit(first, now, 300));
    }
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCheck(first, t));
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCommit(first, t, 300));

    const ReplayToken next{"kept", "2024-05-17T10:20:30.432Z", t, "10.0.0.5"};
    ASSERT_EQ(REPLAY_FRESH, Replay_TokenCommit(next, t, 300));
    ReplayToken elsewhere = next;
    elsewhere.client = "10.0.0.6";
    ReplayToken unknown = next;
    unknown.client = "";
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCheck(elsewhere, t));
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCheck(unknown, t));
    EXPECT_EQ(REPLAY_FRESH, Replay_TokenCheck(next, t + REPLAY_TOKEN_REPEAT_SEC));
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCheck(next, t + REPLAY_TOKEN_REPEAT_SEC + 1));
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCheck(next, t - 1));  // the clock set back
    // A pair first used by an unknown client is never repeated.
    const ReplayToken anonymous{"kept", "2024-05-17T10:20:30.433Z", t, ""};
    ASSERT_EQ(REPLAY_FRESH, Replay_TokenCommit(anonymous, t, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCheck(anonymous, t));
}

TEST_F(ReplayGuard, CreatedTimes) {
    struct Case {
        const char *text;
        bool ok;
        int64_t utc;
    } cases[] = {
        {"2024-05-17T10:20:30Z", true, 1715941230},
        {"2024-05-17T10:20:30.123456Z", true, 1715941230},
        {"2024-05-17T10:20:30+00:00", true, 1715941230},  // zeep's form
        {"2024-05-17T12:20:30+02:00", true, 1715941230},
        {"2024-05-17T05:20:30-05:00", true, 1715941230},
        {"2024-05-17T10:20:30", true, 1715941230},  // no zone: UTC
        {" 2024-05-17T10:20:30Z ", true, 1715941230},
        {"2001-01-01T00:00:00Z", true, 978307200},
        {"2024-13-17T10:20:30Z", false, 0},
        {"2024-05-17 10:20:30Z", false, 0},
        {"2024-05-17T10:20:30Zjunk", false, 0},
        {"2024-05-17T10:20:30+2:00", false, 0},
        {"2024-05-17T10:20:30.Z", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        int64_t utc = -1;
        EXPECT_EQ(c.ok, Replay_ParseDateTime(c.text, &utc)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.utc, utc) << c.text;
        }
    }
    int64_t utc = 0;
    EXPECT_FALSE(Replay_ParseDateTime(nullptr, &utc));
}

}  // namespace
