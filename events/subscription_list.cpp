// The subscription list of the event service and its lock. Called by the
// event handlers, the expiry sweep, the notification passes and the manager.
#include "events/subscription_list.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "events/event_clock.h"
#include "platform/common_list.h"
#include "platform/common_mem.h"
#include "platform/common_sys.h"
#include "runtime/manager_context.h"

namespace {

// Guarded by s_onvif_mgr_ct.subscriptionLock, like the list itself.
int s_max_nodes = EVENT_NODE_MAX_DEFAULT;
// Not reset by OnvifEvent_ListCreate, so a serial kept from before the list was rebuilt cannot
// match a newer record.
uint64_t s_next_serial = 1;

// Read with subscriptionLock held; null once OnvifEvent_ListDestroy has run, which the public
// functions test before they search.
CommonDList *List() { return s_onvif_mgr_ct.subscriptionList; }

struct TextKey {
    const char *text;
    size_t len;
};

// Like the other match callbacks, gives 0 for a hit and 1 to let the search go on. Push
// subscriptions and pull points are compared alike.
int MatchId(const void *record, const void *key) {
    return static_cast<const OnvifEventNode *>(record)->id == *static_cast<const uint32_t *>(key)
               ? 0
               : 1;
}

int MatchPullPointId(const void *record, const void *key) {
    const auto *node = static_cast<const OnvifEventNode *>(record);
    return node->isPullPoint != 0 && node->id == *static_cast<const uint32_t *>(key) ? 0 : 1;
}

int MatchSerial(const void *record, const void *key) {
    return static_cast<const OnvifEventNode *>(record)->serial ==
                   *static_cast<const uint64_t *>(key)
               ? 0
               : 1;
}

// "_" + the decimal id, not followed by another digit, somewhere in the text.
int MatchIdInText(const void *record, const void *key) {
    const auto *k = static_cast<const TextKey *>(key);
    char needle[16];
    // The longest needle, "_4294967295", takes 12 bytes with its terminator and fits. For id 12
    // the needle is "_12": "_12<" matches, while "_123" is passed over because a digit follows,
    // and the scan goes on.
    int n = snprintf(needle, sizeof needle, "_%u", static_cast<const OnvifEventNode *>(record)->id);
    size_t nlen = static_cast<size_t>(n);
    for (size_t i = 0; i + nlen <= k->len; ++i) {
        if (memcmp(k->text + i, needle, nlen) != 0) continue;
        size_t after = i + nlen;
        if (after == k->len || k->text[after] < '0' || k->text[after] > '9') return 0;
    }
    return 1;
}

int IsIdle(const void *record, const void *key) {
    uint64_t now = *static_cast<const uint64_t *>(key);
    uint64_t last = static_cast<const OnvifEventNode *>(record)->lastActive;
    // The first test keeps the unsigned subtraction from wrapping when a record was renewed after
    // the sweep read its clock. With now at 200000, a record last active at 50000 is idle for
    // exactly 150000 and stays; one at 49999 goes.
    return last < now && now - last > EVENT_NODE_IDLE_MS ? 0 : 1;
}

// Visitor: copies every push subscription; never matches, so the search
// walks the whole list.
int CollectPush(const void *record, const void *key) {
    const auto *node = static_cast<const OnvifEventNode *>(record);
    // The search passes its key as const, but the vector behind it is the caller's own non-const
    // object, so casting the const away to append is valid.
    auto *out = static_cast<std::vector<OnvifEventNode> *>(const_cast<void *>(key));
    if (node->isPullPoint == 0) out->push_back(*node);
    return 1;
}

int CollectPushSerial(const void *record, const void *key) {
    const auto *node = static_cast<const OnvifEventNode *>(record);
    auto *out = static_cast<std::vector<uint64_t> *>(const_cast<void *>(key));
    if (node->isPullPoint == 0) out->push_back(node->serial);
    return 1;
}

// Whatever cmp accepts gets its idle time restarted, so a record that must not be renewed has to
// be rejected by cmp itself. The caller holds the lock, and the pointer is good only while it
// does, since a sweep may then release the record.
OnvifEventNode *FindRenew(CommonDListCmpFn cmp, const void *key) {
    if (!List()) return nullptr;
    auto *node = static_cast<OnvifEventNode *>(Common_DList_Search(List(), cmp, key));
    if (node) node->lastActive = EventClock_NowMs();
    return node;
}

// Needs the lock held and a list present. The caller keeps the lock until the record is inserted,
// so no other thread can take the same id in between. A draw of 0 or of a live id is simply
// repeated.
uint32_t FreshId() {
    for (;;) {
        uint32_t id = Common_Rand32();
        if (id != 0 && !Common_DList_Search(List(), MatchId, &id)) return id;
    }
}

}  // namespace

void OnvifEventNodeFree(void *record) { COMMON_FREE(record); }

int OnvifEvent_ListCreate(int maxNodes) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    s_max_nodes = maxNodes < 1 ? 1 : maxNodes;
    // A second start without a stop releases the old list and its records before the pointer is
    // overwritten.
    if (s_onvif_mgr_ct.subscriptionList) Common_DList_Uninit(&s_onvif_mgr_ct.subscriptionList);
    return Common_DList_Init(&s_onvif_mgr_ct.subscriptionList, OnvifEventNodeFree);
}

void OnvifEvent_ListDestroy(void) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    if (s_onvif_mgr_ct.subscriptionList) Common_DList_Uninit(&s_onvif_mgr_ct.subscriptionList);
    s_onvif_mgr_ct.subscriptionList = nullptr;
}

EventNodeAddResult OnvifEvent_AddNode(const OnvifEventNode &node, bool freshId,
                                      OnvifEventNode *added) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    if (!List()) return EVENT_NODE_NO_LIST;
    // Checked before allocating, and under the same lock as the insertion, so concurrent callers
    // cannot push the count past the bound.
    if (Common_DList_GetCount(List()) >= s_max_nodes) return EVENT_NODE_FULL;
    auto *record = static_cast<OnvifEventNode *>(COMMON_MALLOC(sizeof(OnvifEventNode)));
    if (!record) return EVENT_NODE_NO_MEMORY;
    *record = node;
    // Forces a terminator into the last byte of both arrays, so the stored strings end inside them
    // whatever the caller copied in.
    record->host[sizeof record->host - 1] = '\0';
    record->path[sizeof record->path - 1] = '\0';
    record->lastActive = EventClock_NowMs();
    // The number is used up even if the insertion below fails; serials may have gaps but do not
    // repeat.
    record->serial = s_next_serial++;
    if (freshId) record->id = FreshId();
    // The list takes ownership only on success; after a failure the record still belongs to this
    // function and is freed here.
    if (Common_DList_InsertTail(List(), record) != 0) {
        COMMON_FREE(record);
        return EVENT_NODE_NO_MEMORY;
    }
    // Copied while the lock is held, because afterwards another thread may remove the record.
    if (added) *added = *record;
    return EVENT_NODE_ADDED;
}

int OnvifEvent_Renew(uint32_t id, OnvifEventNode *found) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    OnvifEventNode *node = FindRenew(MatchId, &id);
    if (!node) return -1;
    if (found) *found = *node;
    return 0;
}

int OnvifEvent_RenewPullPoint(uint32_t id, OnvifEventNode *found) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    // The kind is tested inside the match, before FindRenew stamps the record; testing it
    // afterwards would already have renewed a push subscription.
    OnvifEventNode *node = FindRenew(MatchPullPointId, &id);
    if (!node) return -1;
    if (found) *found = *node;
    return 0;
}

int OnvifEvent_RenewByText(const char *text, size_t len, OnvifEventNode *found) {
    if (!text) return -1;
    TextKey key{text, len};
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    // When the text names several live records, list order decides, not the position in the text,
    // and one record is renewed.
    OnvifEventNode *node = FindRenew(MatchIdInText, &key);
    if (!node) return -1;
    if (found) *found = *node;
    return 0;
}

int OnvifEvent_RemoveById(uint32_t id) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    return List() ? Common_DList_Delete(List(), MatchId, &id) : -1;
}

int OnvifEvent_RemoveBySerial(uint64_t serial) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    return List() ? Common_DList_Delete(List(), MatchSerial, &serial) : -1;
}

int OnvifEvent_ExpireNodes(void) {
    // Read before waiting for the lock, so a record may carry a later lastActive than this; IsIdle
    // keeps such a record.
    uint64_t now = EventClock_NowMs();
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    return List() ? Common_DList_DeleteMulti(List(), IsIdle, &now) : 0;
}

std::vector<OnvifEventNode> OnvifEvent_PushSubscribers(uint64_t *nextSerial) {
    std::vector<OnvifEventNode> out;
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    // Taken under the same lock as the copy, so the two agree: with 6 given here, a subscriber
    // numbered 6 or higher was added later. It is set even when there is no list.
    if (nextSerial) *nextSerial = s_next_serial;
    if (List()) {
        out.reserve(static_cast<size_t>(Common_DList_GetCount(List())));
        Common_DList_Search(List(), CollectPush, &out);
    }
    return out;
}

std::vector<uint64_t> OnvifEvent_PushSerials(uint64_t *nextSerial) {
    std::vector<uint64_t> out;
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    *nextSerial = s_next_serial;
    if (List()) {
        // The count includes pull points, so it is an upper bound and the vector does not grow
        // while the search fills it.
        out.reserve(static_cast<size_t>(Common_DList_GetCount(List())));
        Common_DList_Search(List(), CollectPushSerial, &out);
    }
    return out;
}

int OnvifEvent_Count(void) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    return List() ? Common_DList_GetCount(List()) : -1;
}

int OnvifEvent_UpdatePullState(uint64_t serial,
                               const std::function<PullState(const PullState &)> &step) {
    std::lock_guard<std::mutex> lock(s_onvif_mgr_ct.subscriptionLock);
    if (!List()) return -1;
    // Searches directly instead of through FindRenew, so updating the state does not extend the
    // record's life.
    auto *node = static_cast<OnvifEventNode *>(Common_DList_Search(List(), MatchSerial, &serial));
    if (!node) return -1;
    // step runs with the lock held, and the mutex is not recursive: calling a function of this
    // list from step would deadlock. It is not called at all when the record is gone.
    node->pullState = step(node->pullState);
    return 0;
}
