// Tests of the tagged allocation counter and the null-safe text helpers.
#include "platform/common_mem.h"

#include <gtest/gtest.h>

namespace {

// Takes the outstanding count as a baseline so that only its changes matter, then tries the text
// helpers at their null and length limits.
TEST(CommonMem, CountsOutstandingBlocksAndComparesNullSafely) {
    long before = Common_MemOutstanding();
    void *block = COMMON_MALLOC(16);
    char *copy = COMMON_STRDUP("text");
    ASSERT_NE(block, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    EXPECT_EQ(COMMON_STRDUP(nullptr), nullptr);
    // Duplicating null allocates nothing, so two blocks are outstanding, not three.
    EXPECT_EQ(Common_MemOutstanding(), before + 2);
    COMMON_FREE(block);
    COMMON_FREE(copy);
    COMMON_FREE(nullptr);
    EXPECT_EQ(Common_MemOutstanding(), before);

    EXPECT_EQ(Common_StrCmp("a", "a"), 0);
    EXPECT_EQ(Common_StrCmp(nullptr, nullptr), 0);
    // Null sorts before empty text and is not equal to it.
    EXPECT_LT(Common_StrCmp(nullptr, ""), 0);
    EXPECT_GT(Common_StrCmp("", nullptr), 0);
    EXPECT_EQ(Common_StrnCmp("abcX", "abcY", 3), 0);
    EXPECT_NE(Common_StrnCmp("abcX", "abcY", 4), 0);

    char buf[4];
    // Four bytes hold three characters and the terminator.
    EXPECT_STREQ(Common_Strncpy(buf, "abcdef", sizeof buf), "abc");
    EXPECT_STREQ(Common_Strncpy(buf, nullptr, sizeof buf), "");
}

}  // namespace
