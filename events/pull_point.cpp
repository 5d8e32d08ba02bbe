// CreatePullPointSubscription and PullMessages. Called by the dispatcher on
// the wait lane; the pull point's state changes under the list's lock.
#include "events/pull_point.h"

#include <string.h>

#include "events/alarm_cache.h"
#include "events/event_clock.h"
#include "events/event_notify.h"
#include "events/event_templates.h"
#include "events/subscription_list.h"
#include "events/subscriptions.h"
#include "platform/common_log.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"

namespace {

const char kInitialized[] = "Initialized";
const char kChanged[] = "Changed";
const char kDeleted[] = "Deleted";

constexpr uint32_t kPullPauseMs = 1000;

// Present and active alarm bits of a cache copy.
void ScanAlarms(const AlarmStatusList &list, int *active, int *present) {
    *active = 0;
    *present = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        const AlarmStatus &s = list.array[i];
        int bit = 0;
        if (strcmp(s.AlarmName, "Motion") == 0) bit = PULL_ALARM_MOTION;
        if (strcmp(s.AlarmName, "Vhide") == 0) bit = PULL_ALARM_TAMPER;
        *present |= bit;
        if (s.Status == 1) *active |= bit;
    }
}

}  // namespace

PullPlan PullMessages_Plan(int32_t pullState, int active, int present) {
    PullPlan plan{};
    plan.newState = pullState;
    if (present == 0 || (active == 0 && pullState != 1)) return plan;
    plan.messages = true;
    // Motion first, then tamper: an active motion message in the same answer
    // makes the tamper one "Changed".
    int32_t state = pullState;
    auto planAlarm = [&](int bit, bool *shown, bool *isActive, const char **op) {
        if ((present & bit) == 0) return;
        *shown = true;
        *isActive = (active & bit) != 0;
        if (*isActive) {
            *op = state == 1 ? kChanged : kInitialized;
            state = 1;
        } else {
            *op = kDeleted;
        }
    };
    planAlarm(PULL_ALARM_MOTION, &plan.motion, &plan.motionActive, &plan.motionOp);
    planAlarm(PULL_ALARM_TAMPER, &plan.tamper, &plan.tamperActive, &plan.tamperOp);
    plan.newState = active == PULL_ALARM_MOTION ? 1 : 2;
    return plan;
}

void HttpRsp_PullMessage(std::string *reply, const PullPlan &plan, int64_t now) {
    const std::string time = EventClock_UtcText(now);
    const char *t = time.c_str();
    std::string messages;
    if (plan.messages && plan.motion) {
        const char *value = plan.motionActive ? "true" : "false";
        const char *second = plan.motionActive ? kChanged : kDeleted;
        StrAppendF(&messages, ONVIF_HTTP_NOTIFY_MSG_MOTION, t, plan.motionOp, value, t, second,
                   value);
    }
    if (plan.messages && plan.tamper)
        StrAppendF(&messages, ONVIF_HTTP_NOTIFY_MSG_HIDE, t, plan.tamperOp,
                   plan.tamperActive ? "true" : "false");
    HttpRsp_Frame200(reply, StrFormat(ONVIF_HTTP_PullMessage_BODY, ONVIF_HTTP_XMLNS, t,
                                      EventClock_UtcText(now + EVENT_TERMINATION_AHEAD_S).c_str(),
                                      messages.c_str()));
}

void HttpRsp_CreatePullPointSubscription(std::string *reply, const std::string &address,
                                         int64_t now) {
    HttpRsp_Frame200(reply, StrFormat(ONVIF_HTTP_CreatePullPointSubscription, ONVIF_HTTP_XMLNS,
                                      address.c_str(), EventClock_UtcText(now).c_str(),
                                      EventClock_UtcText(now + EVENT_TERMINATION_AHEAD_S).c_str()));
}

int OnvifAction_CreatePullPointSubscription(std::string *reply, XmlDetail *detail,
                                            const char * /*body*/) {
    if (!reply) return 0;
    OnvifEventNode node;
    memset(&node, 0, sizeof node);
    node.isPullPoint = 1;
    std::string address;
    int64_t now = 0;
    if (OnvifEvent_CreateRecord(reply, detail, node, &address, &now) != 0) return -1;
    HttpRsp_CreatePullPointSubscription(reply, address, now);
    return 0;
}

uint32_t OnvifEvent_PullPauseMs(void) { return EventClock_PauseMs(kPullPauseMs); }

int OnvifAction_PullMessages(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (!reply) return 0;
    const PullPlan none{};
    const uint32_t id = EventRef_RequestId(detail);
    OnvifEventNode node;
    // An unknown pull point (swept, or never made) is answered as a new one
    // would be, from the current alarms, and nothing is kept for it: polls
    // need no credentials, so a record made for them would let anyone take
    // the places of recorders' subscriptions, and one shared id (0) would
    // give anyone a pull point to keep alive.
    const bool known = OnvifEvent_Renew(id, &node) == 0;
    if (!known) {
        LOG_ERR("not find subNode %u\n", id);
        memset(&node, 0, sizeof node);
        node.isPullPoint = 1;
    }

    AlarmStatusList list{};
    int ret = OnvifEvent_ReadAlarmStatus(&list);
    if (ret != 0 || list.count < 1) {
        LOG_ERR("ret %d cnt %d\n", ret, list.count);
        AlarmStatusList_Free(&list);
        HttpRsp_PullMessage(reply, none, EventClock_Now());
        return 0;
    }
    int active = 0, present = 0;
    ScanAlarms(list, &active, &present);
    AlarmStatusList_Free(&list);

    PullPlan plan{};
    if (!known || OnvifEvent_UpdatePullState(node.serial, [&](int32_t state) {
                      plan = PullMessages_Plan(state, active, present);
                      return plan.newState;
                  }) != 0) {
        // Unknown, or removed meanwhile (Unsubscribe, stop): answer from what it was.
        plan = PullMessages_Plan(node.pullState, active, present);
    }
    HttpRsp_PullMessage(reply, plan, EventClock_Now());
    return 0;
}
