// Response envelope: growable printf, reply framing, the 400 fault, fixed
// replies and the ONVIF date-time text. Used by every reply builder.
#include "soap/envelope.h"

#include <stdio.h>
#include <string.h>

#include "platform/common_sys.h"
#include "soap/envelope_templates.h"

namespace {

ssize_t AppendToString(void *cookie, const char *data, size_t size) {
    static_cast<std::string *>(cookie)->append(data, size);
    return static_cast<ssize_t>(size);
}

// Prints onto the end of *out in one pass, whatever the length: the stream
// hands its buffer over whenever it fills. (vsnprintf into a fixed buffer
// costs little while the text fits, but once past its end it counts the
// rest 64 bytes at a time: a 14 KB reply took twenty times as long as
// printing it.) False, with *out as it was, when printing fails.
bool AppendV(std::string *out, const char *fmt, va_list ap) {
    const size_t before = out->size();
    cookie_io_functions_t io = {nullptr, AppendToString, nullptr, nullptr};
    FILE *stream = fopencookie(out, "w", io);
    if (stream == nullptr) {
        return false;
    }
    char buffer[4096];
    setvbuf(stream, buffer, _IOFBF, sizeof(buffer));
    const int printed = vfprintf(stream, fmt, ap);
    const bool ok = fclose(stream) == 0 && printed >= 0;
    if (!ok) {
        out->resize(before);
    }
    return ok;
}

}  // namespace

std::string StrFormatV(const char *fmt, va_list ap) {
    std::string out;
    if (fmt != nullptr) {
        AppendV(&out, fmt, ap);
    }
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
    if (out == nullptr || fmt == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    AppendV(out, fmt, ap);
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
