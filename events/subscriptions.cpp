// Subscribe, Renew, Unsubscribe and GetEventProperties. Called by the
// dispatcher on the receive workers; the list itself is guarded inside
// subscription_list.cpp.
#include "events/subscriptions.h"

#include <string.h>

#include "events/consumer_address.h"
#include "events/event_clock.h"
#include "events/event_reference.h"
#include "events/event_templates.h"
#include "platform/common_log.h"
#include "runtime/settings.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/http_intake.h"
#include "soap/service_address.h"
#include "soap/soap_fault.h"

namespace {

// The result is not null, even without a detail or request: those cases give "" and length 0.
// Otherwise it points into the request's own text, is bounded by *len and lives no longer than the
// request.
const char *RequestUrl(const XmlDetail *detail, size_t *len) {
    const HttpRequest *request = detail ? detail->request : nullptr;
    if (!request || !request->url || request->urlLen < 1) {
        *len = 0;
        return "";
    }
    *len = static_cast<size_t>(request->urlLen);
    return request->url;
}

}  // namespace

int HttpRsp_UnknownSubscription(std::string *reply) {
    return HttpRsp_Fault(reply, FAULT_UNKNOWN_SUBSCRIPTION);
}

uint32_t EventRef_RequestId(const XmlDetail *detail) {
    size_t len = 0;
    const char *url = RequestUrl(detail, &len);
    // Stays 0 when the URL names no id. Records made by OnvifEvent_CreateRecord get a nonzero id,
    // so 0 finds none of them.
    uint32_t id = 0;
    EventRef_IdFromUrl(url, len, &id);
    return id;
}

int XmlParser_Subscribe(XmlDetail *detail, std::string *address) {
    mxml_node_t *top = detail ? detail->actionNode : nullptr;
    if (!top) return -1;
    // The walk starts below top, so the action element's own name is not tested.
    for (mxml_node_t *node = mxmlWalkNext(top, top, MXML_DESCEND); node;
         node = mxmlWalkNext(node, top, MXML_DESCEND)) {
        const char *name = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
        // A substring test, so any namespace prefix is accepted, as in "wsa:Address"; it is
        // case-sensitive. An element that matches but has no text does not end the search.
        if (!name || !strstr(name, "Address")) continue;
        std::string text = XmlParser_ElementText(node);
        if (text.empty()) continue;
        *address = text;
        return 0;
    }
    return -1;
}

int HttpRsp_SubscriptionRefused(std::string *reply, int addResult) {
    // Only a full list gets its own fault; a missing list and failed memory share the other one.
    const SoapFaultId fault =
        addResult == EVENT_NODE_FULL ? FAULT_SUBSCRIPTIONS_FULL : FAULT_SUBSCRIPTION_UNAVAILABLE;
    LOG_WARN("subscription refused: %s\n", SoapFault_Row(fault).reason);
    return HttpRsp_Fault(reply, fault);
}

// Both times come from one clock reading, so they lie exactly 120 seconds apart: now 1000
// announces 1120. The sweep waits for more than 150 seconds of idling, so the record outlasts the
// announced end by about 30 seconds.
void HttpRsp_Subscribe(std::string *reply, const XmlText &address, int64_t now) {
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_SUBSCRIBE>(
                                ONVIF_XMLNS, address, XmlEscape(EventClock_UtcText(now)),
                                XmlEscape(EventClock_UtcText(now + EVENT_TERMINATION_AHEAD_S))));
}

// The termination time is passed before the current time here, the reverse of HttpRsp_Subscribe;
// keep each call's argument order in step with its own template.
void HttpRsp_Renew(std::string *reply, int64_t now) {
    HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_RENEW>(
                   ONVIF_XMLNS, XmlEscape(EventClock_UtcText(now + EVENT_TERMINATION_AHEAD_S)),
                   XmlEscape(EventClock_UtcText(now))));
}

void HttpRsp_Unsubscribe(std::string *reply) { HttpRsp_Fixed<ONVIF_HTTP_UNSUBSCRIBE>(reply); }

void HttpRsp_GetEventProperties(std::string *reply) {
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GetEventProperties>());
}

// The port is checked before the record is added, so neither refusal leaves anything to undo. On
// failure *address and *now are left as they were and *reply already holds the fault.
int OnvifEvent_CreateRecord(std::string *reply, XmlDetail *detail, const OnvifEventNode &node,
                            XmlText *address, int64_t *now) {
    // The reference is the record's only use to the client: without the web
    // server's port it would name no reachable address, and the record would
    // wait unused for the sweep.
    const ServiceAddress service = ServiceAddress_Of(detail);
    if (service.port <= 0) {
        LOG_WARN("subscription refused: the web server's port cannot be read\n");
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    OnvifEventNode added;
    // The random id exists only in the stored copy returned through added; node still carries the
    // caller's id, so the address must be built from added.id.
    EventNodeAddResult result = OnvifEvent_AddNode(node, true, &added);
    if (result != EVENT_NODE_ADDED) {
        HttpRsp_SubscriptionRefused(reply, result);
        return -1;
    }
    *now = EventClock_Now();
    *address = EventRef_Address(service.host, service.port, node.isPullPoint != 0,
                                EventClock_UtcText(*now), added.id);
    return 0;
}

int OnvifAction_Subscribe(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    std::string text;
    if (XmlParser_Subscribe(detail, &text) != 0) {
        return HttpRsp_Fault(reply, FAULT_NO_CONSUMER_ADDRESS);
    }
    ConsumerAddress consumer;
    ConsumerAddressResult parsed = ConsumerAddress_Parse(text.data(), text.size(), &consumer);
    // The peer check needs a parsed host, so it runs only after a successful parse. Its result
    // replaces the first one, and a single test below refuses either failure with the matching
    // text.
    if (parsed == CONSUMER_ADDRESS_OK)
        parsed = ConsumerAddress_CheckPeer(consumer.host, Settings_Get().eventLoopbackConsumers);
    if (parsed != CONSUMER_ADDRESS_OK) {
        return HttpRsp_Fault(reply, FAULT_INVALID_CONSUMER_ADDRESS,
                             XmlEscape(ConsumerAddress_ResultText(parsed)));
    }
    OnvifEventNode node;
    // Zeroing also chooses the kind: isPullPoint 0 makes this a push subscription, and pullState
    // starts as PULL_REPORTED_NOTHING. The id left at 0 is replaced when the record is added.
    memset(&node, 0, sizeof node);
    memcpy(node.host, consumer.host, sizeof node.host);
    memcpy(node.path, consumer.path, sizeof node.path);
    node.port = consumer.port;
    XmlText address;
    int64_t now = 0;
    // The refusal is already written to reply, so nothing may be added to it here.
    if (OnvifEvent_CreateRecord(reply, detail, node, &address, &now) != 0) return -1;
    HttpRsp_Subscribe(reply, address, now);
    return 0;
}

int OnvifAction_Renew(std::string *reply, XmlDetail *detail, const char *body) {
    size_t len = 0;
    const char *url = RequestUrl(detail, &len);
    // An underscore in the URL settles where the id comes from: if that id is unknown, the request
    // fails without trying the body. The body is searched only for a URL without an underscore,
    // and a missing body then counts as unknown.
    if (EventRef_HasUnderscore(url, len)) {
        uint32_t id = 0;
        EventRef_IdFromUrl(url, len, &id);
        if (OnvifEvent_Renew(id, nullptr) != 0) return HttpRsp_UnknownSubscription(reply);
    } else if (!body || OnvifEvent_RenewByText(body, strlen(body), nullptr) != 0) {
        LOG_WARN("Not match any token\n");
        return HttpRsp_UnknownSubscription(reply);
    }
    // Reached only after the record's idle time was restarted, so the new termination time is
    // announced only for a record that was found.
    HttpRsp_Renew(reply, EventClock_Now());
    return 0;
}

int OnvifAction_Unsubscribe(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    // The result is not used: the client gets the same answer whether or not a record was removed,
    // so repeating the request does no harm.
    OnvifEvent_RemoveById(EventRef_RequestId(detail));
    HttpRsp_Unsubscribe(reply);
    return 0;
}

int OnvifAction_GetEventProperties(std::string *reply, XmlDetail * /*detail*/,
                                   const char * /*body*/) {
    // A null reply is tolerated here, unlike in the handlers above, which pass theirs on untested.
    if (reply) HttpRsp_GetEventProperties(reply);
    return 0;
}
