// The single-event send and the periodic notification pass of the event
// service. Called by the async task handler (tasks 4 and 5).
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
    std::vector<OnvifEventNode> subscribers = OnvifEvent_PushSubscribers();
    if (subscribers.empty()) return;
    // Taken once before the loop, so all subscribers get the same UtcTime for this event.
    const std::string time = EventClock_UtcText(EventClock_Now());
    // Sized up front, so targets[i] belongs to subscribers[i]. Each target carries its own copy of
    // the node, which the removal loop below still needs after the sending.
    std::vector<NotifyTarget> targets(subscribers.size());
    for (size_t i = 0; i < subscribers.size(); ++i) {
        targets[i].node = subscribers[i];
        targets[i].request = HttpRsp_NotifyRequest(subscribers[i], *event, time);
    }
    ConnectAndSend(&targets);
    for (const NotifyTarget &target : targets) {
        if (target.delivered) continue;
        LOG_ERR("notify send to %s %d failed, remove node\n", target.node.host, target.node.port);
        // The removal goes by the serial saved in the snapshot and not by position, because
        // sending takes time and the subscription list can change meanwhile.
        OnvifEvent_RemoveBySerial(target.node.serial);
    }
}

int OnvifMgr_EventNotify(void) {
    int32_t idle = 0;
    // Swaps 0 for 1 in one atomic step, so of two overlapping passes one goes on and the other
    // returns at once. Every return after this point has to store 0 again, or all later passes
    // would be skipped.
    if (!s_onvif_mgr_ct.notifyBusy.compare_exchange_strong(idle, 1)) return 0;
    // With no subscription at all, the round trip through the main loop is saved.
    if (OnvifEvent_Count() <= 0) {
        s_onvif_mgr_ct.notifyBusy.store(0);
        return 0;
    }
    AlarmStatusList list{};
    int ret = OnvifEvent_ReadAlarmStatus(&list);
    if (ret != 0 || list.count <= 0) {
        LOG_ERR("ret %d cnt %d\n", ret, list.count);
        // Also needed on failure: the request can report an error through its result after the
        // list was filled.
        AlarmStatusList_Free(&list);
        s_onvif_mgr_ct.notifyBusy.store(0);
        return 0;
    }
    for (int32_t i = 0; i < list.count; ++i) {
        const AlarmStatus &status = list.array[i];
        // Only active alarms are repeated, so the messages of this pass carry the value "true".
        // The end of an alarm is not reported from here.
        if (status.Status != 1) continue;
        AlarmEvent event{0, 1};
        if (strcmp(status.AlarmName, "Motion") == 0) event.kind = ALARM_EVENT_MOTION;
        if (strcmp(status.AlarmName, "Hide") == 0) event.kind = ALARM_EVENT_TAMPER;
        // The kind is still 0 when neither name matched, and such an alarm is skipped. Each call
        // takes a new snapshot, so a subscriber removed after one alarm is not tried again for the
        // next alarm in the list.
        if (event.kind != 0) OnvifEvent_SendEvent(&event);
    }
    AlarmStatusList_Free(&list);
    s_onvif_mgr_ct.notifyBusy.store(0);
    return 0;
}
