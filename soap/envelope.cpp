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

// Appends the decimal text of a magnitude, after a '-' when negative.
void AppendDecimal(std::string *out, unsigned int magnitude, bool negative) {
    char digits[12];
    char *end = digits + sizeof(digits);
    char *p = end;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    out->append(p, static_cast<size_t>(end - p));
}

void AppendInt(std::string *out, int v) {
    // Through unsigned, so that INT_MIN has a magnitude.
    AppendDecimal(out, v < 0 ? 0u - static_cast<unsigned int>(v) : static_cast<unsigned int>(v),
                  v < 0);
}

// One conversion with flags, width or precision, or a double: printf does it.
void AppendSpec(std::string *out, const char *spec, size_t specLen, const xml_format::Arg &arg) {
    char format[32];
    if (specLen + 1 > sizeof(format)) return;
    memcpy(format, spec, specLen);
    format[specLen] = '\0';
    char text[64];
    const auto print = [&arg, format](char *to, size_t size) {
        switch (arg.kind) {
        case xml_format::ARG_DOUBLE: return snprintf(to, size, format, arg.d);
        case xml_format::ARG_UINT: return snprintf(to, size, format, arg.u);
        default: return snprintf(to, size, format, arg.i);
        }
    };
    int n = print(text, sizeof(text));
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof(text)) {
        out->append(text, static_cast<size_t>(n));
        return;
    }
    // Longer than the buffer (a wide field, a huge %f): printed in place.
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(n) + 1);
    n = print(&(*out)[at], static_cast<size_t>(n) + 1);
    out->resize(at + static_cast<size_t>(n < 0 ? 0 : n));
}

}  // namespace

void xml_format::Append(std::string *out, const char *fmt, const Arg *args, size_t count) {
    size_t room = strlen(fmt);
    for (size_t i = 0; i < count; ++i) room += args[i].kind == ARG_TEXT ? args[i].text->size() : 12;
    out->reserve(out->size() + room);
    const Arg *arg = args;
    const char *p = fmt;
    while (true) {
        const char *pct = strchr(p, '%');
        if (pct == nullptr) {
            out->append(p);
            return;
        }
        out->append(p, static_cast<size_t>(pct - p));
        const char *spec = pct + 1;
        if (*spec == '%') {
            out->push_back('%');
            p = spec + 1;
            continue;
        }
        const char *conv = spec;
        while (strchr("-+ #.0123456789", *conv) != nullptr && *conv != '\0') ++conv;
        // XmlFormat has checked the conversions against the arguments.
        if (*conv == 's') {
            out->append(arg->text->data(), arg->text->size());
        } else if (*conv == 'd' && conv == spec) {
            AppendInt(out, arg->i);
        } else if (*conv == 'u' && conv == spec) {
            AppendDecimal(out, arg->u, false);
        } else {
            AppendSpec(out, pct, static_cast<size_t>(conv - pct + 1), *arg);
        }
        ++arg;
        p = conv + 1;
    }
}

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

namespace {

int Frame(std::string *reply, const char *headTemplate, const char *body, size_t size) {
    if (reply == nullptr || headTemplate == nullptr) {
        return -1;
    }
    *reply = StrFormat(headTemplate, static_cast<int>(size));
    reply->reserve(reply->size() + size);
    reply->append(body, size);
    return 0;
}

}  // namespace

int HttpRsp_Frame(std::string *reply, const char *headTemplate, const XmlText &body) {
    return Frame(reply, headTemplate, body.data(), body.size());
}

int HttpRsp_Frame200(std::string *reply, const XmlText &body) {
    return HttpRsp_Frame(reply, ONVIF_HTTP_200_HEAD, body);
}

int HttpRsp_BadReq400(std::string *reply) {
    return HttpRsp_Frame(reply, ONVIF_HTTP_400_HEAD, XmlFormat<ONVIF_HTTP_400_BODY>(ONVIF_XMLNS));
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
