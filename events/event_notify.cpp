// The single-event queueing and the periodic notification pass of the event
// service. Called by the alarm cache (dispatch lock held) and task 4.
#include "events/event_notify.h"

#include <string.h>

#include "events/event_clock.h"
#include "events/notify_delivery.h"
#include "events/subscription_list.h"
#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "runtime/manager_context.h"
#include "runtime/mq.h"

// Reads the alarm states through the main loop's request queue and turns the active ones into
// Notify messages. The periodic pass claims notifyBusy, fetches the list and hands each active
// motion or "Hide" alarm to OnvifEvent_SendEvent. That takes a snapshot of the push subscribers,
// prepares one request for each, sends them together and removes the subscribers that were not
// reached. The list owns its array, so it has to be released on every path after the read.
int OnvifEvent_ReadAlarmStatus(AlarmStatusList *list) {
    list->count = 0;
    list->array = nullptr;
    // Starts as a failure, so a request that returns 0 without filling in a result is not taken
    // for success.
    int32_t result = -1;
    int ret = Mq_Request(s_onvif_mgr_ct.mqHandle.load(), ONVIF_REQ_GET_ALARM_STATUS, nullptr, 0,
                         &result, list, static_cast<int>(sizeof *list));
    // An error of the queue itself takes precedence. The result of the request counts once the
    // exchange has worked.
    return ret != 0 ? ret : result;
}

// Clears pointer and count after the release, so the list reads as empty and does not keep a
// dangling array.
void AlarmStatusList_Free(AlarmStatusList *list) {
    COMMON_FREE(list->array);
    list->array = nullptr;
    list->count = 0;
}

void OnvifEvent_SendEvent(const AlarmEvent *event) {
    if (!event) return;
    uint64_t nextSerial = 0;
    const std::vector<OnvifEventNode> subscribers = OnvifEvent_PushSubscribers(&nextSerial);
    NotifyDelivery_Queue(subscribers, nextSerial, *event, EventClock_Now());
}

int OnvifMgr_EventNotify(void) {
    int32_t idle = 0;
    if (!s_onvif_mgr_ct.notifyBusy.compare_exchange_strong(idle, 1)) return 0;
    if (OnvifEvent_Count() <= 0) {
        s_onvif_mgr_ct.notifyBusy.store(0);
        return 0;
    }
    NotifyDelivery_Retry();  // subscribers held back while sockets were short
    // Read before the cache: a change queued after this is newer than the
    // copy, and its Notify, not a repeat from the copy, must come last.
    const uint64_t motionChanges = NotifyDelivery_Changes(ALARM_EVENT_MOTION);
    const uint64_t tamperChanges = NotifyDelivery_Changes(ALARM_EVENT_TAMPER);
    AlarmStatusList list{};
    int ret = OnvifEvent_ReadAlarmStatus(&list);
    if (ret != 0 || list.count <= 0) {
        LOG_ERR("ret %d cnt %d\n", ret, list.count);
        AlarmStatusList_Free(&list);
        s_onvif_mgr_ct.notifyBusy.store(0);
        return 0;
    }
    // The tamper detector reports under two names, "Vhide" first: a copy
    // taken between its two reports of an end shows "Hide" still active,
    // and its repeat would contradict the end just queued.
    bool motion = false, hide = false, vhideEnded = false;
    for (int32_t i = 0; i < list.count; ++i) {
        const AlarmStatus &status = list.array[i];
        if (strcmp(status.AlarmName, "Vhide") == 0 && status.Status != 1) vhideEnded = true;
        if (status.Status != 1) continue;
        if (strcmp(status.AlarmName, "Motion") == 0) motion = true;
        if (strcmp(status.AlarmName, "Hide") == 0) hide = true;
    }
    const bool tamper = hide && !vhideEnded;
    AlarmStatusList_Free(&list);
    if (motion || tamper) {
        uint64_t next = 0;
        const std::vector<OnvifEventNode> subscribers = OnvifEvent_PushSubscribers(&next);
        const time_t now = EventClock_Now();
        if (motion)
            NotifyDelivery_Repeat(subscribers, next, {ALARM_EVENT_MOTION, 1}, now, motionChanges);
        if (tamper)
            NotifyDelivery_Repeat(subscribers, next, {ALARM_EVENT_TAMPER, 1}, now, tamperChanges);
    }
    s_onvif_mgr_ct.notifyBusy.store(0);
    return 0;
}
