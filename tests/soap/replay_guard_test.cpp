// Replay protection: nonce counts per Digest nonce, UsernameToken nonces in
// their window, the bound of both tables and the Created time reader.
#include "soap/replay_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ReplayGuard : public ::testing::Test {
protected:
    void SetUp() override { Replay_Reset(); }
    void TearDown() override { Replay_Reset(); }
};

TEST_F(ReplayGuard, DigestCountMustRiseAndOnlyAcceptedCountsAreRecorded) {
    const std::string n = "nonce-a";
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, 1, 100));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, 1, 100));  // checking records nothing
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, 1, 100, 101, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, 1, 100));  // the same header again
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck(n, 3, 100));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, 3, 100, 102, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck(n, 2, 100));  // lower than the last
    // Two copies that both passed the check: the second to commit is the replay.
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit(n, 4, 100, 103, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCommit(n, 4, 100, 103, 300));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck("nonce-b", 1, 100));  // per nonce
}

TEST_F(ReplayGuard, FullTablesDropTheOldestAndRefuseWhatIsAsOld) {
    // Live entries only (nothing expires before 10000): the oldest goes.
    for (size_t i = 0; i < REPLAY_TABLE_MAX; ++i)
        ASSERT_EQ(REPLAY_FRESH, Replay_DigestCommit("d" + std::to_string(i), 1,
                                                    1000 + static_cast<int64_t>(i), 2000, 10000));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCommit("newest", 1, 5000, 5000, 10000));
    // "d0" was dropped: its next count cannot be told from a replay.
    EXPECT_EQ(REPLAY_SEEN, Replay_DigestCheck("d0", 2, 1000));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck("d1", 2, 1001));
    EXPECT_EQ(REPLAY_FRESH, Replay_DigestCheck("unseen", 1, 1002));

    // Expired entries go first, and then nothing needs to be refused.
    Replay_Reset();
    for (size_t i = 0; i < REPLAY_TABLE_MAX; ++i)
        ASSERT_EQ(REPLAY_FRESH, Replay_TokenCommit("t" + std::to_string(i), 1000, 1000, 300));
    EXPECT_EQ(REPLAY_FRESH, Replay_TokenCommit("late", 2000, 2000, 300));
    EXPECT_EQ(REPLAY_FRESH, Replay_TokenCheck("t0", 1000));  // expired at 1301
}

TEST_F(ReplayGuard, TokenNonceIsGoodOnceWithinItsWindow) {
    EXPECT_EQ(REPLAY_FRESH, Replay_TokenCheck("n1", 1000));
    EXPECT_EQ(REPLAY_FRESH, Replay_TokenCommit("n1", 1000, 1010, 300));
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCheck("n1", 1000));
    EXPECT_EQ(REPLAY_SEEN, Replay_TokenCommit("n1", 1000, 1020, 300));
    EXPECT_EQ(REPLAY_FRESH, Replay_TokenCheck("n2", 1000));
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
