// Tests of the cJSON-style tree: records attached to items and forgotten
// when their items are deleted.
#include "platform/common_tree.h"

#include <gtest/gtest.h>

namespace {

TEST(CommonTree, ExtDataIsForgottenWithTheDeletedItems) {
    int a = 1, b = 2;
    CommonJson *root = Common_cJSON_CreateObject();
    CommonJson *child = Common_cJSON_CreateObject();
    CommonJson *leaf = Common_cJSON_CreateString("v");
    ASSERT_EQ(Common_cJSON_AddItemToObject(child, "Leaf", leaf), 0);
    ASSERT_EQ(Common_cJSON_AddItemToObject(root, "Child", child), 0);
    ASSERT_EQ(Common_cJSON_SetItemExtData(child, &a, sizeof a), 0);
    ASSERT_EQ(Common_cJSON_SetItemExtData(leaf, &b, sizeof b), 0);

    EXPECT_EQ(Common_cJSON_GetObjectItem(root, "child"), child);
    size_t size = 0;
    EXPECT_EQ(Common_cJSON_GetItemExtData(leaf, &size), &b);
    EXPECT_EQ(size, sizeof b);
    EXPECT_EQ(Common_cJSON_GetItemExtData(root, &size), nullptr);

    // Kept apart: deleting another tree leaves these records alone.
    CommonJson *other = Common_cJSON_CreateArray();
    ASSERT_EQ(Common_cJSON_AddItemToArray(other, Common_cJSON_CreateNumber(3)), 0);
    EXPECT_EQ(Common_cJSON_GetArraySize(other), 1);
    Common_cJSON_Delete(other);
    EXPECT_EQ(Common_cJSON_GetItemExtData(child, nullptr), &a);

    const void *childKey = child, *leafKey = leaf;
    Common_cJSON_Delete(root);
    // Only the addresses are looked up; a new item at the same address must
    // not inherit a record.
    EXPECT_EQ(Common_cJSON_GetItemExtData(static_cast<const CommonJson *>(childKey), nullptr),
              nullptr);
    EXPECT_EQ(Common_cJSON_GetItemExtData(static_cast<const CommonJson *>(leafKey), nullptr),
              nullptr);
}

}  // namespace
