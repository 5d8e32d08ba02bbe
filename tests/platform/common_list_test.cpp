// Tests of the record list: order, lookups and adopt-and-free semantics
// with a counting free callback.
#include "platform/common_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how the list keeps, finds and gives up the records it owns. Insert hands heap records to
// the list, and CountingFree, registered at init, deletes them and notes count and key in globals,
// which shows the tests when and in what order records are freed. SetUp clears those globals
// before each test. A detached record leaves the list without the callback, so the test deletes
// it.
struct Record {
    int key;
};

int g_freed = 0;
std::vector<int> g_freedKeys;

void CountingFree(void *record) {
    auto *r = static_cast<Record *>(record);
    ++g_freed;
    // The key has to be noted before the record is deleted.
    g_freedKeys.push_back(r->key);
    delete r;
}

// As with strcmp, 0 means a match. The record comes first and the key second.
int ByKey(const void *record, const void *key) {
    return static_cast<const Record *>(record)->key == *static_cast<const int *>(key) ? 0 : 1;
}

class DListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_freed = 0;
        g_freedKeys.clear();
        ASSERT_EQ(Common_DList_Init(&list_, CountingFree), 0);
    }
    void TearDown() override {
        // A test that has already closed the list leaves a null pointer here, and there is nothing
        // more to free.
        if (list_) Common_DList_Uninit(&list_);
    }
    void Insert(std::initializer_list<int> keys) {
        // A failed ASSERT leaves only this helper, and the test itself goes on.
        for (int k : keys) ASSERT_EQ(Common_DList_InsertTail(list_, new Record{k}), 0);
    }
    std::vector<int> Keys() const {
        std::vector<int> keys;
        for (int i = 0; i < Common_DList_GetCount(list_); ++i)
            keys.push_back(static_cast<Record *>(Common_DList_GetNode(list_, i))->key);
        return keys;
    }
    CommonDList *list_ = nullptr;
};

TEST_F(DListTest, KeepsOrderAndFindsTheFirstMatch) {
    Insert({1, 2, 1, 3});
    EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(static_cast<Record *>(Common_DList_GetFirst(list_))->key, 1);
    int key = 1;
    // Key 1 is at positions 0 and 2, and the search must return the first.
    EXPECT_EQ(Common_DList_Search(list_, ByKey, &key), Common_DList_GetNode(list_, 0));
    key = 9;
    EXPECT_EQ(Common_DList_Search(list_, ByKey, &key), nullptr);
    EXPECT_EQ(Common_DList_GetNode(list_, 4), nullptr);
    EXPECT_EQ(Common_DList_GetNode(list_, -1), nullptr);
    EXPECT_EQ(Common_DList_InsertTail(list_, nullptr), -1);
    EXPECT_EQ(Common_DList_InsertTail(nullptr, &key), -1);
    // The refused inserts must not run the callback either: key is a local variable and cannot be
    // deleted.
    EXPECT_EQ(g_freed, 0);
}

TEST_F(DListTest, DeleteFreesOneDeleteMultiFreesEveryMatch) {
    Insert({1, 2, 1, 3, 1});
    int key = 1;
    EXPECT_EQ(Common_DList_Delete(list_, ByKey, &key), 0);
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(Keys(), (std::vector<int>{2, 1, 3, 1}));
    // Two records with key 1 are left, and the result is their number. Without a match this call
    // returns 0, while the single delete returns -1.
    EXPECT_EQ(Common_DList_DeleteMulti(list_, ByKey, &key), 2);
    EXPECT_EQ(g_freed, 3);
    EXPECT_EQ(Keys(), (std::vector<int>{2, 3}));
    EXPECT_EQ(Common_DList_Delete(list_, ByKey, &key), -1);
    EXPECT_EQ(Common_DList_DeleteMulti(list_, ByKey, &key), 0);
    key = 3;  // the tail, so a later insert must link after 2
    EXPECT_EQ(Common_DList_Delete(list_, ByKey, &key), 0);
    Insert({4});
    EXPECT_EQ(Keys(), (std::vector<int>{2, 4}));
    EXPECT_EQ(g_freed, 4);
}

TEST_F(DListTest, DetachHandsTheRecordOverWithoutFreeingIt) {
    Insert({1, 2, 3});
    int key = 2;
    auto *r = static_cast<Record *>(Common_DList_Detach(list_, ByKey, &key));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->key, 2);
    EXPECT_EQ(g_freed, 0);
    EXPECT_EQ(Keys(), (std::vector<int>{1, 3}));
    EXPECT_EQ(Common_DList_Detach(list_, ByKey, &key), nullptr);
    // The list has given the record up, so it is freed here.
    delete r;
}

TEST_F(DListTest, DeleteAllAndUninitFreeEveryRecord) {
    Insert({1, 2, 3});
    EXPECT_EQ(Common_DList_DeleteAll(list_), 0);
    EXPECT_EQ(g_freed, 3);
    EXPECT_EQ(Common_DList_GetCount(list_), 0);
    EXPECT_EQ(Common_DList_GetFirst(list_), nullptr);
    // DeleteAll empties the list but leaves it usable, unlike Uninit, which also clears the
    // caller's pointer.
    Insert({4, 5});
    EXPECT_EQ(Common_DList_Uninit(&list_), 0);
    EXPECT_EQ(list_, nullptr);
    EXPECT_EQ(g_freedKeys, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Common_DList_Uninit(&list_), -1);
}

}  // namespace
