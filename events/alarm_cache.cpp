// The alarm status cache behind the main loop's request kinds 5 and 6.
// Called by HandleReqData under the dispatch lock.
#include "events/alarm_cache.h"

#include <string.h>

#include "events/event_notify.h"
#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "runtime/manager_context.h"

namespace {

// s_status_cache: touched only inside HandleReqData (dispatch lock held).
struct StatusCache {
    // Zero goes with a null array; a count above zero means array holds that many records, and the
    // cache owns them.
    int32_t count = 0;
    AlarmStatus *array = nullptr;
} s_status_cache;

// The returned block belongs to the caller, and null means the allocation failed. A byte copy is
// enough because the names are stored inside the record, not behind pointers.
AlarmStatus *CopyRecords(const AlarmStatus *records, int32_t count) {
    size_t bytes = sizeof(AlarmStatus) * static_cast<size_t>(count);
    auto *copy = static_cast<AlarmStatus *>(COMMON_MALLOC(bytes));
    if (copy) memcpy(copy, records, bytes);
    return copy;
}

// The three fields that identify a source; Status and the times are left out because they change
// between reports of the same source.
bool SameSource(const AlarmStatus &a, const AlarmStatus &b) {
    return strcmp(a.AlarmName, b.AlarmName) == 0 && a.Channel == b.Channel &&
           a.RegionId == b.RegionId;
}

}  // namespace

// The count alone decides how a report is applied. With four sources cached, a report of six
// replaces the cache, one of four overwrites it, one of a single record patches the matching
// entry, and one of two or three is logged and ignored, still returning 0.
int AlarmCache_Update(const AlarmStatus *records, int32_t count, AlarmEvent *event, int *raised) {
    if (raised) *raised = 0;
    if (!records || count < 1) return -1;
    StatusCache &cache = s_status_cache;
    if (count > cache.count) {
        // The first report, or one with more sources: it becomes the cache.
        AlarmStatus *copy = CopyRecords(records, count);
        if (!copy) return -1;
        // The old array is released only once the copy exists, so a failed allocation leaves the
        // previous states in place.
        COMMON_FREE(cache.array);
        cache.array = copy;
        cache.count = count;
    } else if (count == cache.count) {
        // Equal counts reuse the array without matching sources, so the cached order becomes that
        // of the latest report.
        memcpy(cache.array, records, sizeof(AlarmStatus) * static_cast<size_t>(count));
    } else if (count == 1) {
        // One source changed: update it and tell the push subscribers.
        for (int32_t i = 0; i < cache.count; ++i)
            if (SameSource(cache.array[i], records[0])) cache.array[i] = records[0];
        // Zero means no event: other alarm names update the cache silently. The name alone
        // decides, without comparing the old Status or needing a cached match, so "Motion" with
        // Status 0 yields kind 1, state 0.
        int32_t kind = 0;
        if (strcmp(records[0].AlarmName, "Motion") == 0) kind = ALARM_EVENT_MOTION;
        if (strcmp(records[0].AlarmName, "Vhide") == 0) kind = ALARM_EVENT_TAMPER;
        if (kind != 0) {
            if (event) *event = AlarmEvent{kind, records[0].Status};
            if (raised) *raised = 1;
        }
    } else {
        LOG_ERR("unknow case , incoming status count %d , cache status count %d\n", count,
                cache.count);
    }
    return 0;
}

int AlarmCache_Copy(AlarmStatusList *list) {
    // Emptied first, so that both an empty cache and a failed copy leave the caller a null array
    // with count 0.
    list->count = 0;
    list->array = nullptr;
    if (s_status_cache.count <= 0) return 0;
    AlarmStatus *copy = CopyRecords(s_status_cache.array, s_status_cache.count);
    if (!copy) return -1;
    list->array = copy;
    list->count = s_status_cache.count;
    return 0;
}

void AlarmCache_ClearForTest(void) {
    COMMON_FREE(s_status_cache.array);
    s_status_cache.array = nullptr;
    s_status_cache.count = 0;
}

void HandleReqAppData(int kind, void *req, int reqLen, int32_t *result, void *out, int outLen) {
    switch (kind) {
    case ONVIF_REQ_GET_ALARM_STATUS:
        if (!out || outLen != static_cast<int>(sizeof(AlarmStatusList))) {
            LOG_ERR("request size error\n");
            return;
        }
        *result = AlarmCache_Copy(static_cast<AlarmStatusList *>(out));
        return;
    case ONVIF_REQ_SET_ALARM_STATUS: {
        const auto *list = static_cast<const AlarmStatusList *>(req);
        if (!list || reqLen != static_cast<int>(sizeof(AlarmStatusList)) || list->count < 1) {
            LOG_ERR("param error\n");
            return;
        }
        AlarmEvent event{};
        int raised = 0;
        *result = AlarmCache_Update(list->array, list->count, &event, &raised);
        // Queued here, under the dispatch lock, so that every subscriber
        // gets the changes in the order the cache took them.
        if (raised) OnvifEvent_SendEvent(&event);
        return;
    }
    default: return;
    }
}
