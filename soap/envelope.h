// Response envelope: the template printer, reply framing, the 400 reply,
// fixed replies and the ONVIF date-time text, the helpers every reply
// builder uses. Templates are formats kept as named constants
// (soap/envelope_templates.h and one templates header per service); they are
// printed with XmlFormat, which takes every text as an XmlText
// (soap/xml_escape.h) and checks the arguments against the template when it
// compiles. Replies are built in growable strings: a reply is never cut and
// its Content-Length always equals the body sent.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <time.h>

#include <string>
#include <type_traits>

#include "soap/envelope_templates.h"
#include "soap/xml_escape.h"

// printf into a growing string: HTTP heads and log texts, never XML.
std::string StrFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char *fmt, va_list ap);
void StrAppendF(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The namespace block as the first argument of a body template.
inline const XmlText ONVIF_XMLNS = XmlText::Trusted(ONVIF_HTTP_XMLNS);

namespace xml_format {

// What a template's conversion takes: %s an XmlText, %d an integer of at most
// int's width, %u an unsigned int, %f a double. Flags, width and precision as
// printf has them, except for %s (a text goes in whole).
enum ArgKind : unsigned char { ARG_END, ARG_TEXT, ARG_INT, ARG_UINT, ARG_DOUBLE, ARG_REFUSED };

template <class T>
constexpr ArgKind KindOf() {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if (std::is_same<U, XmlText>::value) return ARG_TEXT;
    if (std::is_floating_point<U>::value && sizeof(U) <= sizeof(double)) return ARG_DOUBLE;
    if (std::is_same<U, unsigned int>::value) return ARG_UINT;
    if ((std::is_integral<U>::value || std::is_enum<U>::value) && sizeof(U) <= sizeof(int))
        return ARG_INT;
    return ARG_REFUSED;
}

struct Arg {
    ArgKind kind;
    union {
        const XmlText *text;
        int i;
        unsigned int u;
        double d;
    };
};

inline Arg MakeArg(const XmlText &t) {
    Arg a;
    a.kind = ARG_TEXT;
    a.text = &t;
    return a;
}
template <class T>
Arg MakeArg(const T &v) {
    Arg a;
    if (KindOf<T>() == ARG_DOUBLE) {
        a.kind = ARG_DOUBLE;
        a.d = static_cast<double>(v);
    } else if (KindOf<T>() == ARG_UINT) {
        a.kind = ARG_UINT;
        a.u = static_cast<unsigned int>(v);
    } else {
        a.kind = ARG_INT;
        a.i = static_cast<int>(v);
    }
    return a;
}

// 0 when the conversions of `fmt` take `kinds` (ended by ARG_END) in order;
// else 1 too few arguments, 2 too many, 3 a type that does not fit, 4 a
// conversion the printer does not know.
constexpr int Check(const char *fmt, const ArgKind *kinds) {
    int n = 0;
    for (int i = 0; fmt[i] != '\0'; ++i) {
        if (fmt[i] != '%') continue;
        ++i;
        if (fmt[i] == '%') continue;
        if (fmt[i] == 's') {  // a text goes in whole: no width, no precision
            if (kinds[n] == ARG_END) return 1;
            if (kinds[n] != ARG_TEXT) return 3;
            ++n;
            continue;
        }
        while (fmt[i] == '-' || fmt[i] == '+' || fmt[i] == ' ' || fmt[i] == '#' || fmt[i] == '.' ||
               (fmt[i] >= '0' && fmt[i] <= '9'))
            ++i;
        ArgKind want = ARG_REFUSED;
        if (fmt[i] == 'd') want = ARG_INT;
        if (fmt[i] == 'u') want = ARG_UINT;
        if (fmt[i] == 'f') want = ARG_DOUBLE;
        if (want == ARG_REFUSED) return 4;
        if (kinds[n] == ARG_END) return 1;
        if (kinds[n] != want) return 3;
        ++n;
    }
    return kinds[n] == ARG_END ? 0 : 2;
}

template <class... A>
struct Kinds {
    static constexpr ArgKind list[sizeof...(A) + 1] = {KindOf<A>()..., ARG_END};
};

template <class T>
constexpr bool NotRawText() {
    using U = std::decay_t<T>;
    return !std::is_same<U, const char *>::value && !std::is_same<U, char *>::value &&
           !std::is_same<U, std::string>::value;
}

// Prints `fmt` with `args` onto the end of *out.
void Append(std::string *out, const char *fmt, const Arg *args, size_t count);

}  // namespace xml_format

// The template printed with its arguments onto the end of *out (items of a
// list). A text argument is an XmlText; a raw const char * or std::string
// does not compile, nor do arguments that do not fit the template's
// conversions.
template <const char *Fmt, class... A>
void XmlAppend(XmlText *out, const A &...args) {
    static_assert((xml_format::NotRawText<A>() && ...),
                  "a text goes into a reply as XmlText: XmlEscape(text), or XmlText::Trusted "
                  "for a constant of the program");
    static_assert(((xml_format::KindOf<A>() != xml_format::ARG_REFUSED) && ...),
                  "template arguments are XmlText, integers of int's width or doubles");
    constexpr int check = xml_format::Check(Fmt, xml_format::Kinds<A...>::list);
    static_assert(check != 1, "the template has more conversions than arguments");
    static_assert(check != 2, "the template has fewer conversions than arguments");
    static_assert(check != 3,
                  "an argument does not fit its conversion (%s XmlText, %d int, %u unsigned, "
                  "%f double)");
    static_assert(check != 4, "the template has a conversion other than %s, %d, %u and %f");
    const xml_format::Arg list[sizeof...(A) + 1] = {xml_format::MakeArg(args)...,
                                                    xml_format::Arg{}};
    xml_format::Append(out->Own(), Fmt, list, sizeof...(A));
}

// The same as a text of its own.
template <const char *Fmt, class... A>
XmlText XmlFormat(const A &...args) {
    XmlText out;
    XmlAppend<Fmt>(&out, args...);
    return out;
}

// reply = head (a template with one %d for Content-Length) + body.
// The body is XML: printed from a template (a raw text cannot be framed).
int HttpRsp_Frame(std::string *reply, const char *headTemplate, const XmlText &body);
// The same with the 200 head.
int HttpRsp_Frame200(std::string *reply, const XmlText &body);
// The 400 fault reply.
int HttpRsp_BadReq400(std::string *reply);
// A fixed 200 reply: `Body` takes the namespace block as its only argument
// (templates that carry their own envelope: HttpRsp_Frame200(reply,
// XmlFormat<Body>())).
template <const char *Body>
int HttpRsp_Fixed(std::string *reply) {
    return HttpRsp_Frame200(reply, XmlFormat<Body>(ONVIF_XMLNS));
}

// Local time as "%Y-%m-%dT%H:%M:%S" plus the UTC offset as +hh:mm / -hh:mm.
std::string LocalTime2DateTimeString(time_t t);
