// The subscription list: every push subscription and pull point of the
// event service as an OnvifEventNode in s_onvif_mgr_ct.subscriptionList,
// bounded in number, renewed by lookups and swept when idle. Every access
// goes through these functions, which hold s_onvif_mgr_ct.subscriptionLock
// (runtime/manager_context.h) and never block under it. Called by the event
// handlers (receive workers), the expiry sweep (loop thread), the
// notification passes (async tasks) and the manager start and stop.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "events/consumer_address.h"

// What a pull point last reported of one alarm kind.
enum PullReported : int32_t {
    PULL_REPORTED_NOTHING = 0,  // nothing yet
    PULL_REPORTED_ACTIVE = 1,   // the alarm active
    PULL_REPORTED_ENDED = 2,    // the alarm's end
    PULL_REPORTED_RESYNC = 3,   // SetSynchronizationPoint: its present state is due again
};
// The reported state of each alarm kind of a pull point.
struct PullState {
    int32_t motion;  // PullReported
    int32_t tamper;  // PullReported
};

// One subscription or pull point.
struct OnvifEventNode {
    char host[CONSUMER_HOST_MAX + 1];  // push only: the consumer's IPv4 address
    char path[CONSUMER_PATH_MAX + 1];  // push only: the consumer's path, without its leading "/"
    int32_t port;                      // push only: the consumer's TCP port
    uint64_t lastActive;               // EventClock_NowMs() at creation and at every lookup by id
    uint32_t id;                       // the number after the last "_" of the reference address
    PullState pullState;               // pull points: what the last answers reported
    int32_t isPullPoint;               // 1 pull point, 0 push subscription
    uint64_t serial;                   // this record among all made by the process
};

// The list's free callback.
void OnvifEventNodeFree(void *record);

// A record idle for longer than this is removed by the sweep.
constexpr uint64_t EVENT_NODE_IDLE_MS = 150000;
// Default bound of the live records (setting ONVIF_EVENT_MAX_RECORDS).
constexpr int EVENT_NODE_MAX_DEFAULT = 64;

// Manager start: an empty list holding at most maxNodes records (at least 1).
int OnvifEvent_ListCreate(int maxNodes);
// Manager stop: the list and all its records are released.
void OnvifEvent_ListDestroy(void);

enum EventNodeAddResult {
    EVENT_NODE_ADDED = 0,
    EVENT_NODE_FULL = -1,     // the bound is reached
    EVENT_NODE_NO_LIST = -2,  // the service is not started
    EVENT_NODE_NO_MEMORY = -3,
};
// Appends a copy of `node` stamped with now and a fresh serial; with
// freshId a random id that is neither 0 nor held by a live record, else the
// id `node` carries. *added (when given) receives the stored values.
EventNodeAddResult OnvifEvent_AddNode(const OnvifEventNode &node, bool freshId,
                                      OnvifEventNode *added);

// The first record with `id`, renewed; copied to *found (when given).
// 0 when there is one, -1 otherwise.
int OnvifEvent_Renew(uint32_t id, OnvifEventNode *found);
// The first pull point with `id`, renewed; copied to *found (when given).
// A push subscription with that id is neither found nor renewed: a poll
// needs no credentials, so it must not keep a subscription alive. 0 or -1.
int OnvifEvent_RenewPullPoint(uint32_t id, OnvifEventNode *found);
// The first record whose "_" and decimal id occur in `text` (the digits not
// followed by another digit), renewed. 0 or -1.
int OnvifEvent_RenewByText(const char *text, size_t len, OnvifEventNode *found);

// Removes the first record with `id` / the record with `serial`. 0 when one
// was removed, -1 otherwise.
int OnvifEvent_RemoveById(uint32_t id);
int OnvifEvent_RemoveBySerial(uint64_t serial);

// Timer 2: removes every record idle for more than EVENT_NODE_IDLE_MS.
// Returns how many were removed.
int OnvifEvent_ExpireNodes(void);

// Copies of the push subscriptions, in list order (pull points skipped);
// *nextSerial (when given) receives the serial the next record will get, so
// a subscriber with a serial at or above it came after the copy.
std::vector<OnvifEventNode> OnvifEvent_PushSubscribers(uint64_t *nextSerial = nullptr);
// The serials of the push subscriptions; *nextSerial receives the serial the
// next record will get, so a serial below it that is not among them names a
// record removed before the call.
std::vector<uint64_t> OnvifEvent_PushSerials(uint64_t *nextSerial);
// Live records (-1 without a list).
int OnvifEvent_Count(void);

// Read-modify-write of a pull point's pullState under the lock: `step`
// gets the current value and returns the new one. 0, or -1 when the record
// is gone.
int OnvifEvent_UpdatePullState(uint64_t serial,
                               const std::function<PullState(const PullState &)> &step);
