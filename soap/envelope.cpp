// Response envelope: growable printf, XML escaping, reply framing, the 400
// fault, the ONVIF date-time text and element text lookup. Used by every
// reply builder and request parser.
#include "soap/envelope.h"

#include <stdio.h>
#include <string.h>

#include "platform/common_sys.h"
#include "soap/envelope_templates.h"

std::string StrFormatV(const char *fmt, va_list ap)
{
    std::string out;
    if (fmt == nullptr) {
        return out;
    }
    // Format straight into the string, sized for the template plus room for
    // its arguments. A printf that runs past its buffer only counts the rest
    // through a 64-byte scratch area, which costs far more than formatting:
    // the second pass, with the exact size, is taken only by long arguments.
    const size_t guess = strlen(fmt) + 2048;
    out.resize(guess);
    va_list first;
    va_copy(first, ap);
    // C++17 strings keep room for the terminating zero behind size().
    const int need = vsnprintf(&out[0], guess + 1, fmt, first);
    va_end(first);
    if (need < 0) {
        out.clear();
        return out;
    }
    const size_t size = static_cast<size_t>(need);
    if (size > guess) {
        out.resize(size);
        vsnprintf(&out[0], size + 1, fmt, ap);
    } else {
        out.resize(size);
    }
    return out;
}

std::string StrFormat(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string out = StrFormatV(fmt, ap);
    va_end(ap);
    return out;
}

void StrAppendF(std::string *out, const char *fmt, ...)
{
    if (out == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    out->append(StrFormatV(fmt, ap));
    va_end(ap);
}

std::string XmlEscape(const char *text)
{
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const char *p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *p; break;
        }
    }
    return out;
}

std::string XmlEscape(const std::string &text)
{
    return XmlEscape(text.c_str());
}

int HttpRsp_Frame(std::string *reply, const char *headTemplate, const std::string &body)
{
    if (reply == nullptr || headTemplate == nullptr) {
        return -1;
    }
    *reply = StrFormat(headTemplate, static_cast<int>(body.size()));
    reply->reserve(reply->size() + body.size());
    reply->append(body);
    return 0;
}

int HttpRsp_Frame200(std::string *reply, const std::string &body)
{
    return HttpRsp_Frame(reply, ONVIF_HTTP_200_HEAD, body);
}

int HttpRsp_BadReq400(std::string *reply)
{
    return HttpRsp_Frame(reply, ONVIF_HTTP_400_HEAD, StrFormat(ONVIF_HTTP_400_BODY, ONVIF_HTTP_XMLNS));
}

std::string LocalTime2DateTimeString(time_t t)
{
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

std::string XmlTrimLayout(const char *text)
{
    if (text == nullptr) {
        return std::string();
    }
    const char *ws = " \t\r\n";
    const std::string t = text;
    const size_t b = t.find_first_not_of(ws);
    if (b == std::string::npos) {
        return std::string();
    }
    return t.substr(b, t.find_last_not_of(ws) - b + 1);
}

const char *XmlParser_NodeText(mxml_node_t *element)
{
    mxml_node_t *child = mxmlGetFirstChild(element);
    if (child == nullptr) {
        return nullptr;
    }
    const char *text = nullptr;
    switch (mxmlGetType(child)) {
    case MXML_OPAQUE: text = mxmlGetOpaque(child); break;
    case MXML_TEXT: text = mxmlGetText(child, nullptr); break;
    default: return nullptr;
    }
    if (text == nullptr || text[strspn(text, " \t\r\n")] == '\0') {
        return nullptr;
    }
    return text;
}

int XmlParser_GetElementText(mxml_node_t *node, const char *nameA, const char *nameB,
                             const char **text)
{
    if (node == nullptr || text == nullptr) {
        return -1;
    }
    mxml_node_t *found = nullptr;
    if (nameA != nullptr) {
        found = mxmlFindElement(node, node, nameA, nullptr, nullptr, MXML_DESCEND);
    }
    if (found == nullptr && nameB != nullptr) {
        found = mxmlFindElement(node, node, nameB, nullptr, nullptr, MXML_DESCEND);
    }
    if (found == nullptr) {
        return -1;
    }
    const char *value = XmlParser_NodeText(found);
    if (value == nullptr) {
        return -1;
    }
    *text = value;
    return 0;
}
