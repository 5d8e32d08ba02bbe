// Push subscriptions of the event service: Subscribe, Renew, Unsubscribe and
// the fixed topic description of GetEventProperties, with their reply
// builders and the consumer address reader. Called by the dispatcher through
// the handler table, on the receive workers.
#pragma once

#include <stdint.h>

#include <string>

#include "events/subscription_list.h"
#include "soap/xml_escape.h"

struct XmlDetail;

// Seconds every answer announces the subscription ahead of now.
constexpr int EVENT_TERMINATION_AHEAD_S = 120;

int OnvifAction_Subscribe(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_Renew(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_Unsubscribe(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetEventProperties(std::string *reply, XmlDetail *detail, const char *body);

// The consumer address of a Subscribe: the text of the first element below
// the action element (document order) whose name contains "Address" and
// that has text. 0 with *address set, -1 when there is none.
int XmlParser_Subscribe(XmlDetail *detail, std::string *address);

// Adds `node` (a push subscription or a pull point) with a fresh id and
// gives the reference address the answer carries and the second it was made.
// 0, or -1 with the refusal fault in *reply (the receiver fault, nothing
// added, when the web server's port cannot be read).
int OnvifEvent_CreateRecord(std::string *reply, XmlDetail *detail, const OnvifEventNode &node,
                            XmlText *address, int64_t *now);

// The fault of a subscription the camera cannot make: no room left for
// another record, or the service is stopping.
int HttpRsp_SubscriptionRefused(std::string *reply, int addResult);

// The answer to a request for a subscription or pull point the camera does
// not have (swept, never made, unsubscribed, lost with a restart): a Sender
// fault wsrf-rw:ResourceUnknownFault, which tells the client to subscribe
// again, never a challenge it would answer with the same credentials
// forever. Returns -1.
int HttpRsp_UnknownSubscription(std::string *reply);

void HttpRsp_Subscribe(std::string *reply, const XmlText &address, int64_t now);
void HttpRsp_Renew(std::string *reply, int64_t now);
void HttpRsp_Unsubscribe(std::string *reply);
void HttpRsp_GetEventProperties(std::string *reply);

// The id a request URL names (0 when it names none).
uint32_t EventRef_RequestId(const XmlDetail *detail);
