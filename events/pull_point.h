// Pull points of the event service: CreatePullPointSubscription and
// PullMessages, which answers from the alarm status cache with the messages
// a pull point's state calls for. Called by the dispatcher through the
// handler table, on the wait lane; the dispatcher makes PullMessages pause
// (OnvifEvent_PullPauseMs) before it calls the handler.
#pragma once

#include <stdint.h>

#include <string>

struct XmlDetail;

int OnvifAction_CreatePullPointSubscription(std::string *reply, XmlDetail *detail,
                                            const char *body);
int OnvifAction_PullMessages(std::string *reply, XmlDetail *detail, const char *body);
// A PullMessages waits this long before its handler reads the alarm state,
// whatever time-out the client asked for: one second (EventClock_PauseMs).
uint32_t OnvifEvent_PullPauseMs(void);

// Alarm bits of a PullMessages answer: motion ("Motion") and tamper ("Vhide").
enum PullAlarmBit { PULL_ALARM_MOTION = 1, PULL_ALARM_TAMPER = 2 };

// What one PullMessages answer reports, decided from the pull point's
// state and the alarms present in and active in the cache.
struct PullPlan {
    bool messages;         // false: an answer without messages, state kept
    bool motion, tamper;   // which fragments the answer carries
    const char *motionOp;  // "Initialized", "Changed" or "Deleted"
    const char *tamperOp;
    bool motionActive, tamperActive;
    int32_t newState;  // the pull point's state afterwards
};
PullPlan PullMessages_Plan(int32_t pullState, int active, int present);

// The PullMessagesResponse of `plan` (no messages when plan.messages is false).
void HttpRsp_PullMessage(std::string *reply, const PullPlan &plan, int64_t now);
void HttpRsp_CreatePullPointSubscription(std::string *reply, const std::string &address,
                                         int64_t now);
