// Response envelope: reply framing, the 400 reply, fixed replies and the
// ONVIF date-time text, the helpers every reply builder uses. Templates are
// printf formats kept as named constants (soap/envelope_templates.h and one
// templates header per service); every variable text goes in through
// XmlEscape (soap/xml_escape.h). Replies are built in growable strings: a
// reply is never cut and its Content-Length always equals the body sent.
#pragma once

#include <stdarg.h>
#include <time.h>

#include <string>

// printf into a growing string.
std::string StrFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char *fmt, va_list ap);
void StrAppendF(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// reply = head (a template with one %d for Content-Length) + body.
int HttpRsp_Frame(std::string *reply, const char *headTemplate, const std::string &body);
// The same with the 200 head.
int HttpRsp_Frame200(std::string *reply, const std::string &body);
// The 400 fault reply.
int HttpRsp_BadReq400(std::string *reply);
// A fixed 200 reply: `bodyTemplate` takes ONVIF_HTTP_XMLNS as its only
// argument (templates that carry their own envelope go to HttpRsp_Frame200).
int HttpRsp_Fixed(std::string *reply, const char *bodyTemplate);

// Local time as "%Y-%m-%dT%H:%M:%S" plus the UTC offset as +hh:mm / -hh:mm.
std::string LocalTime2DateTimeString(time_t t);
