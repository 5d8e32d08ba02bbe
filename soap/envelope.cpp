// Response envelope: growable printf, reply framing, the 400 fault, fixed
// replies and the ONVIF date-time text. Used by every reply builder.
#include "soap/envelope.h"

#include <stdio.h>
#include <string.h>

#include "platform/common_sys.h"
#include "soap/envelope_templates.h"

std::string StrFormatV(const char *fmt, va_list ap) {
    std::string out;
    if (fmt == nullptr) {
        return out;
    }
    // Most replies fit a buffer on the stack: one pass, then one copy into
    // a string of the exact size (sizing a string first would clear it all).
    // A printf that runs past its buffer only counts the rest through a
    // 64-byte scratch area, which costs far more than formatting: longer
    // texts take a second pass with the exact size.
    char stackBuf[8192];
    va_list first;
    va_copy(first, ap);
    const int need = vsnprintf(stackBuf, sizeof(stackBuf), fmt, first);
    va_end(first);
    if (need < 0) {
        return out;
    }
    const size_t size = static_cast<size_t>(need);
    if (size < sizeof(stackBuf)) {
        out.assign(stackBuf, size);
        return out;
    }
    out.resize(size);
    // C++17 strings keep room for the terminating zero behind size().
    vsnprintf(&out[0], size + 1, fmt, ap);
    return out;
}

std::string StrFormat(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = StrFormatV(fmt, ap);
    va_end(ap);
    return out;
}

void StrAppendF(std::string *out, const char *fmt, ...) {
    if (out == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    out->append(StrFormatV(fmt, ap));
    va_end(ap);
}

int HttpRsp_Frame(std::string *reply, const char *headTemplate, const std::string &body) {
    if (reply == nullptr || headTemplate == nullptr) {
        return -1;
    }
    *reply = StrFormat(headTemplate, static_cast<int>(body.size()));
    reply->reserve(reply->size() + body.size());
    reply->append(body);
    return 0;
}

int HttpRsp_Frame200(std::string *reply, const std::string &body) {
    return HttpRsp_Frame(reply, ONVIF_HTTP_200_HEAD, body);
}

int HttpRsp_BadReq400(std::string *reply) {
    return HttpRsp_Frame(reply, ONVIF_HTTP_400_HEAD,
                         StrFormat(ONVIF_HTTP_400_BODY, ONVIF_HTTP_XMLNS));
}

int HttpRsp_Fixed(std::string *reply, const char *bodyTemplate) {
    if (bodyTemplate == nullptr) {
        return -1;
    }
    return HttpRsp_Frame200(reply, StrFormat(bodyTemplate, ONVIF_HTTP_XMLNS));
}

std::string LocalTime2DateTimeString(time_t t) {
    struct tm local;
    if (Common_LocalTime_r(&t, &local) == nullptr) {
        return std::string();
    }
    char date[32] = {0};
    char zone[16] = {0};
    strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
    strftime(zone, sizeof(zone), "%z", &local);
    std::string out(date);
    std::string offset(zone);
    // "%z" gives +hhmm; ONVIF's xs:dateTime wants +hh:mm.
    if (offset.size() > 4) {
        offset.insert(3, ":");
    }
    out += offset;
    return out;
}
