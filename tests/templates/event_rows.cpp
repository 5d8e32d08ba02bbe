// Template table rows of the event service: subscription and pull-point
// answers, the topic description, the notification fragments inside a pull
// answer and a Notify, and the Notify envelope itself.
#include "events/event_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "tests/templates/template_rows.h"

namespace {

// Prints the event service replies around one fixed moment and registers them as the "events"
// group. Motion and Hide print bare notification fragments, which have no envelope and so cannot
// be rows themselves. They are passed as text into the pull answer and the Notify, so the test
// checks their prefixes against the declarations of both envelopes.
const char *const X = ONVIF_HTTP_XMLNS;
const char *const T = "2030-04-05T09:02:03Z";
// Two minutes after T. Most rows take T before U, but the Renew row takes U first.
const char *const U = "2030-04-05T09:04:03Z";
// Repeats T's text by hand, so change both together; the suffix 4294967295 is the largest unsigned
// 32-bit number.
const char *const A =
    "http://192.168.1.64:8080/onvif/Events/PullPoint_2030-04-05T09:02:03Z_4294967295";

// The template holds two messages: op goes to the first and second to the other, while both share
// T and value.
std::string Motion(const char *op, const char *second, const char *value) {
    return StrFormat(ONVIF_HTTP_NOTIFY_MSG_MOTION, T, op, value, T, second, value);
}

std::string Hide(const char *op, const char *value) {
    return StrFormat(ONVIF_HTTP_NOTIFY_MSG_HIDE, T, op, value);
}

const TemplateRows kRows("events", [] {
    // A template listed twice needs a suffix such as "(none)" to keep its name unique. The Notify
    // path is given already escaped, as a bare & would not parse.
    return std::vector<TemplateRow>{
        {"ONVIF_HTTP_SUBSCRIBE", StrFormat(ONVIF_HTTP_SUBSCRIBE, X, A, T, U)},
        {"ONVIF_HTTP_RENEW", StrFormat(ONVIF_HTTP_RENEW, X, U, T)},
        {"ONVIF_HTTP_UNSUBSCRIBE", StrFormat(ONVIF_HTTP_UNSUBSCRIBE, X)},
        {"ONVIF_HTTP_CreatePullPointSubscription",
         StrFormat(ONVIF_HTTP_CreatePullPointSubscription, X, A, T, U)},
        {"ONVIF_HTTP_PullMessage_BODY (none)", StrFormat(ONVIF_HTTP_PullMessage_BODY, X, T, U, "")},
        {"ONVIF_HTTP_PullMessage_BODY (motion and tamper)",
         StrFormat(ONVIF_HTTP_PullMessage_BODY, X, T, U,
                   (Motion("Initialized", "Changed", "true") + Hide("Changed", "true")).c_str())},
        {"ONVIF_HTTP_PullPointSetSynchronizationPoint",
         StrFormat(ONVIF_HTTP_PullPointSetSynchronizationPoint, X)},
        {"ONVIF_HTTP_GetEventProperties", std::string(ONVIF_HTTP_GetEventProperties)},
        {"ONVIF_HTTP_NOTIFY_BODY (motion)",
         StrFormat(ONVIF_HTTP_NOTIFY_BODY, "192.168.1.20", 8080, "a/b?x=1&amp;y=2",
                   Motion("Changed", "Changed", "false").c_str())},
        {"ONVIF_HTTP_NOTIFY_BODY (tamper)", StrFormat(ONVIF_HTTP_NOTIFY_BODY, "192.168.1.20", 80,
                                                      "", Hide("Changed", "true").c_str())},
    };
});

}  // namespace
