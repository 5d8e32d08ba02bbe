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

namespace {

// One alarm kind's part of the plan. `repeatActive`: the kind is reported on
// every poll while active (motion), not only when it starts (tamper).
void PlanAlarm(int32_t *reported, bool on, bool repeatActive, bool *shown, bool *isActive,
               const char **op) {
    *isActive = on;
    if (*reported == PULL_REPORTED_RESYNC) {
        *op = kInitialized;
    } else if (on && *reported != PULL_REPORTED_ACTIVE) {
        *op = kInitialized;
    } else if (on && repeatActive) {
        *op = kChanged;
    } else if (!on && *reported == PULL_REPORTED_ACTIVE) {
        *op = kDeleted;
    } else {
        return;
    }
    *shown = true;
    *reported = on ? PULL_REPORTED_ACTIVE : PULL_REPORTED_ENDED;
}

}  // namespace

PullPlan PullMessages_Plan(const PullState &state, int active, int present) {
    PullPlan plan{};
    plan.newState = state;
    // A kind absent from the cache keeps its state: nothing is known of it.
    if (present & PULL_ALARM_MOTION)
        PlanAlarm(&plan.newState.motion, (active & PULL_ALARM_MOTION) != 0, true, &plan.motion,
                  &plan.motionActive, &plan.motionOp);
    if (present & PULL_ALARM_TAMPER)
        PlanAlarm(&plan.newState.tamper, (active & PULL_ALARM_TAMPER) != 0, false, &plan.tamper,
                  &plan.tamperActive, &plan.tamperOp);
    plan.messages = plan.motion || plan.tamper;
    return plan;
}

void HttpRsp_PullMessage(std::string *reply, const PullPlan &plan, int64_t now) {
    const XmlText t = XmlEscape(EventClock_UtcText(now));
    XmlText messages;
    if (plan.messages && plan.motion) {
        const XmlText value = XmlBoolean(plan.motionActive);
        // The cell-motion message says "Changed" while motion is active, else
        // what the alarm message says ("Deleted", or "Initialized" afresh).
        const XmlText second = XmlText::Trusted(plan.motionActive ? kChanged : plan.motionOp);
        XmlAppend<ONVIF_HTTP_NOTIFY_MSG_MOTION>(&messages, t, XmlText::Trusted(plan.motionOp),
                                                value, t, second, value);
    }
    if (plan.messages && plan.tamper)
        XmlAppend<ONVIF_HTTP_NOTIFY_MSG_HIDE>(&messages, t, XmlText::Trusted(plan.tamperOp),
                                              XmlBoolean(plan.tamperActive));
    HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_PullMessage_BODY>(
                   ONVIF_XMLNS, t, XmlEscape(EventClock_UtcText(now + EVENT_TERMINATION_AHEAD_S)),
                   messages));
}

void HttpRsp_CreatePullPointSubscription(std::string *reply, const XmlText &address, int64_t now) {
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_CreatePullPointSubscription>(
                                ONVIF_XMLNS, address, XmlEscape(EventClock_UtcText(now)),
                                XmlEscape(EventClock_UtcText(now + EVENT_TERMINATION_AHEAD_S))));
}

int OnvifAction_CreatePullPointSubscription(std::string *reply, XmlDetail *detail,
                                            const char * /*body*/) {
    OnvifEventNode node;
    memset(&node, 0, sizeof node);
    node.isPullPoint = 1;
    XmlText address;
    int64_t now = 0;
    if (OnvifEvent_CreateRecord(reply, detail, node, &address, &now) != 0) return -1;
    HttpRsp_CreatePullPointSubscription(reply, address, now);
    return 0;
}

uint32_t OnvifEvent_PullPauseMs(void) { return EventClock_PauseMs(kPullPauseMs); }

int OnvifAction_PullMessages(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    const PullPlan none{};
    const uint32_t id = EventRef_RequestId(detail);
    OnvifEventNode node;
    // An unknown pull point (swept, never made, lost with a restart) is told
    // so: its client subscribes anew instead of polling a pull point that
    // keeps no state (motion would start again on every poll and never end),
    // and a poll, which needs no credentials, shows no alarm state to anyone
    // without a pull point. A push subscription's address is no pull point:
    // a poll of it neither answers nor keeps the subscription alive.
    if (OnvifEvent_RenewPullPoint(id, &node) != 0) {
        LOG_ERR("not find subNode %u\n", id);
        return HttpRsp_UnknownSubscription(reply);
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
    if (OnvifEvent_UpdatePullState(node.serial, [&](const PullState &state) {
            plan = PullMessages_Plan(state, active, present);
            return plan.newState;
        }) != 0) {
        // Removed meanwhile (Unsubscribe, stop): answer from what it was.
        plan = PullMessages_Plan(node.pullState, active, present);
    }
    HttpRsp_PullMessage(reply, plan, EventClock_Now());
    return 0;
}

int OnvifAction_PullMessagesBeforePause(std::string *reply, XmlDetail *detail,
                                        const char * /*body*/) {
    const uint32_t id = EventRef_RequestId(detail);
    OnvifEventNode node;
    if (OnvifEvent_RenewPullPoint(id, &node) == 0) return 0;
    // Polls of pull points that do not exist come fast and many (a recorder
    // that lost them with a restart): not one error line each.
    LOG_DBG("poll of unknown pull point %u answered at once\n", id);
    return HttpRsp_UnknownSubscription(reply);
}

void HttpRsp_PullPointSetSynchronizationPoint(std::string *reply) {
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_PullPointSetSynchronizationPoint>(ONVIF_XMLNS));
}

int OnvifAction_PullPointSetSynchronizationPoint(std::string *reply, XmlDetail *detail,
                                                 const char * /*body*/) {
    OnvifEventNode node;
    const auto resync = [](const PullState &) {
        return PullState{PULL_REPORTED_RESYNC, PULL_REPORTED_RESYNC};
    };
    if (OnvifEvent_RenewPullPoint(EventRef_RequestId(detail), &node) != 0 ||
        OnvifEvent_UpdatePullState(node.serial, resync) != 0)
        return HttpRsp_UnknownSubscription(reply);
    HttpRsp_PullPointSetSynchronizationPoint(reply);
    return 0;
}
