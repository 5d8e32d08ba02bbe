// Doubly linked list of caller records (platform utility library): adopts the
// records and releases them with the owner's free callback. Used by the
// subscription list, the timer service and the stand-ins.
#include "platform/common_list.h"

#include <new>

namespace {
// One link of the chain. A null prev marks the head and a null next marks the tail, which is how
// Unlink knows when to move the list's own ends.
struct Node {
    void *record;
    Node *prev;
    Node *next;
};
}  // namespace

struct CommonDList {
    Node *head = nullptr;
    Node *tail = nullptr;
    // Kept equal to the number of linked nodes by InsertTail and Unlink; GetNode relies on it as
    // its upper bound.
    int count = 0;
    CommonDListFreeFn freeFn = nullptr;
};

namespace {

// Takes n out of the chain but leaves its memory and fields intact, so the caller can still read
// n->record and must delete the node. For a sole node both ends become null.
void Unlink(CommonDList *list, Node *n) {
    if (n->prev)
        n->prev->next = n->next;
    else
        list->head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        list->tail = n->prev;
    --list->count;
}

// A list made without a free callback leaves its records to the caller.
void Release(const CommonDList *list, void *record) {
    if (list->freeFn) list->freeFn(record);
}

// Treats a null list or cmp as no match, which spares Search, Delete and Detach their own checks.
// The key goes to cmp unchecked, so cmp must cope with a null one if callers pass it.
Node *Find(const CommonDList *list, CommonDListCmpFn cmp, const void *key) {
    if (!list || !cmp) return nullptr;
    for (Node *n = list->head; n; n = n->next)
        if (cmp(n->record, key) == 0) return n;
    return nullptr;
}

}  // namespace

int Common_DList_Init(CommonDList **list, CommonDListFreeFn freeFn) {
    if (!list) return -1;
    CommonDList *l = new (std::nothrow) CommonDList;
    if (!l) return -1;
    l->freeFn = freeFn;
    *list = l;
    return 0;
}

int Common_DList_InsertTail(CommonDList *list, void *record) {
    // Refusing null records lets a null result from Search, Detach or GetFirst mean that there was
    // no record.
    if (!list || !record) return -1;
    // The node is complete before anything links to it, so a failed allocation leaves the list
    // unchanged and the record with the caller.
    Node *n = new (std::nothrow) Node{record, list->tail, nullptr};
    if (!n) return -1;
    if (list->tail)
        list->tail->next = n;
    else
        list->head = n;
    list->tail = n;
    ++list->count;
    return 0;
}

void *Common_DList_Search(CommonDList *list, CommonDListCmpFn cmp, const void *key) {
    Node *n = Find(list, cmp, key);
    return n ? n->record : nullptr;
}

int Common_DList_Delete(CommonDList *list, CommonDListCmpFn cmp, const void *key) {
    Node *n = Find(list, cmp, key);
    if (!n) return -1;
    Unlink(list, n);
    // The record pointer must be saved before the node is deleted. The callback runs last, when
    // the chain and count are consistent again.
    void *record = n->record;
    delete n;
    Release(list, record);
    return 0;
}

int Common_DList_DeleteMulti(CommonDList *list, CommonDListCmpFn cmp, const void *key) {
    if (!list || !cmp) return 0;
    int removed = 0;
    Node *n = list->head;
    while (n) {
        // Saved now because n may be deleted below. The free callback must therefore not remove
        // that following node from this list.
        Node *next = n->next;
        if (cmp(n->record, key) == 0) {
            Unlink(list, n);
            void *record = n->record;
            delete n;
            Release(list, record);
            ++removed;
        }
        n = next;
    }
    return removed;
}

void *Common_DList_Detach(CommonDList *list, CommonDListCmpFn cmp, const void *key) {
    Node *n = Find(list, cmp, key);
    if (!n) return nullptr;
    Unlink(list, n);
    void *record = n->record;
    delete n;
    return record;
}

int Common_DList_GetCount(const CommonDList *list) { return list ? list->count : 0; }

void *Common_DList_GetFirst(const CommonDList *list) {
    return list && list->head ? list->head->record : nullptr;
}

void *Common_DList_GetNode(const CommonDList *list, int index) {
    if (!list || index < 0 || index >= list->count) return nullptr;
    Node *n = list->head;
    // Walks from the head, so index 2 takes two steps and the cost grows with the index.
    for (int i = 0; n && i < index; ++i) n = n->next;
    return n ? n->record : nullptr;
}

int Common_DList_DeleteAll(CommonDList *list) {
    if (!list) return -1;
    // Head is read afresh each round because Unlink advances it. The emptied list stays usable for
    // new inserts.
    while (list->head) {
        Node *n = list->head;
        Unlink(list, n);
        void *record = n->record;
        delete n;
        Release(list, record);
    }
    return 0;
}

int Common_DList_Uninit(CommonDList **list) {
    // Since the pointer is nulled at the end, a second call with the same variable returns -1
    // instead of freeing twice.
    if (!list || !*list) return -1;
    Common_DList_DeleteAll(*list);
    delete *list;
    *list = nullptr;
    return 0;
}
