// Reference addresses of the event service and the id they end in.
// Called by the event handlers (and the fuzz target of the id reader).
#include "events/event_reference.h"

#include <string.h>

#include "soap/envelope.h"

namespace {

constexpr char kReferenceAddress[] = "http://%s:%d/onvif/Events/%s_%s_%u";

}  // namespace

XmlText EventRef_Address(const XmlText &host, int port, bool pullPoint, const std::string &timeText,
                         uint32_t id) {
    return XmlFormat<kReferenceAddress>(host, port,
                                        XmlText::Trusted(pullPoint ? "PullPoint" : "Subscription"),
                                        XmlEscape(timeText), id);
}

bool EventRef_HasUnderscore(const char *url, size_t len) {
    return url && memchr(url, '_', len) != nullptr;
}

bool EventRef_IdFromUrl(const char *url, size_t len, uint32_t *id) {
    *id = 0;
    if (!url) return false;
    size_t last = len;
    for (size_t i = 0; i < len; ++i)
        if (url[i] == '_') last = i;
    if (last == len) return false;
    uint64_t value = 0;
    size_t pos = last + 1, digits = 0;
    while (pos < len && url[pos] >= '0' && url[pos] <= '9' && digits < 11) {
        value = value * 10 + static_cast<uint64_t>(url[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || digits > 10 || value > UINT32_MAX) return false;
    if (pos < len && url[pos] != '?') return false;
    *id = static_cast<uint32_t>(value);
    return true;
}
