// Pull points of the event service: CreatePullPointSubscription,
// PullMessages, which answers from the alarm status cache with the messages
// a pull point's state calls for, and the pull point's SetSynchronizationPoint.
// Called by the dispatcher through the handler table, where requests that may
// wait run (in place on a receive worker or on the wait lane); the
// dispatcher makes PullMessages pause (OnvifEvent_PullPauseMs) before it
// calls the handler.
#pragma once

#include <stdint.h>

#include <string>

#include "events/subscription_list.h"
#include "soap/xml_escape.h"

struct XmlDetail;

int OnvifAction_CreatePullPointSubscription(std::string *reply, XmlDetail *detail,
                                            const char *body);
int OnvifAction_PullMessages(std::string *reply, XmlDetail *detail, const char *body);
// PullMessages' check before its pause (the row's slot in the handler
// table): a poll of a pull point that does not exist gets the
// ResourceUnknown fault in *reply at once, -1; for one that exists *reply
// stays empty, 0, and the poll pauses.
int OnvifAction_PullMessagesBeforePause(std::string *reply, XmlDetail *detail, const char *body);
// SetSynchronizationPoint of a pull point (the events namespace's action):
// its next PullMessages reports the present state of every alarm kind again,
// as "Initialized". An unknown pull point gets HttpRsp_UnknownSubscription.
int OnvifAction_PullPointSetSynchronizationPoint(std::string *reply, XmlDetail *detail,
                                                 const char *body);
// A PullMessages waits this long before its handler reads the alarm state,
// whatever time-out the client asked for: one second (EventClock_PauseMs).
uint32_t OnvifEvent_PullPauseMs(void);

// Alarm bits of a PullMessages answer: motion ("Motion") and tamper ("Vhide").
enum PullAlarmBit { PULL_ALARM_MOTION = 1, PULL_ALARM_TAMPER = 2 };

// What one PullMessages answer reports, decided from what the pull point
// reported of each alarm kind and the alarms present in and active in the
// cache. Each kind goes by its own state: motion is reported on every poll
// while active ("Initialized", then "Changed") and once, "Deleted", when it
// ends; tamper once when it starts ("Initialized") and once when it ends
// ("Deleted"). After a synchronization point each present kind is reported
// once as "Initialized" with its present value.
struct PullPlan {
    bool messages;         // false: an answer without messages
    bool motion, tamper;   // which fragments the answer carries
    const char *motionOp;  // "Initialized", "Changed" or "Deleted"
    const char *tamperOp;
    bool motionActive, tamperActive;
    PullState newState;  // the pull point's state afterwards
};
PullPlan PullMessages_Plan(const PullState &state, int active, int present);

// The PullMessagesResponse of `plan` (no messages when plan.messages is false).
void HttpRsp_PullMessage(std::string *reply, const PullPlan &plan, int64_t now);
void HttpRsp_CreatePullPointSubscription(std::string *reply, const XmlText &address, int64_t now);
void HttpRsp_PullPointSetSynchronizationPoint(std::string *reply);
