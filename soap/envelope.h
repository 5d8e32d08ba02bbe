// Response envelope: the shared namespace block, the HTTP heads, the fault
// replies, reply framing and the small helpers every reply builder uses.
// Templates are printf formats kept as named constants (soap/envelope_templates.h
// and one templates header per service). Replies are built in growable strings:
// a reply is never cut and its Content-Length always equals the body sent.
#pragma once

#include <stdarg.h>
#include <time.h>

#include <string>

#include <mxml.h>

// printf into a growing string.
std::string StrFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char *fmt, va_list ap);
void StrAppendF(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Escapes &, <, >, " and ' for element text and attribute values; null gives "".
std::string XmlEscape(const char *text);
std::string XmlEscape(const std::string &text);

// reply = head (a template with one %d for Content-Length) + body.
int HttpRsp_Frame(std::string *reply, const char *headTemplate, const std::string &body);
// The same with the 200 head.
int HttpRsp_Frame200(std::string *reply, const std::string &body);
// The 400 fault reply.
int HttpRsp_BadReq400(std::string *reply);

// Local time as "%Y-%m-%dT%H:%M:%S" plus the UTC offset as +hh:mm / -hh:mm.
std::string LocalTime2DateTimeString(time_t t);

// First element named `nameA` below `node` (whole subtree), else the first
// named `nameB` (may be null); hands back the text of its first child. 0 or -1.
int XmlParser_GetElementText(mxml_node_t *node, const char *nameA, const char *nameB,
                             const char **text);

// Text of an element's first child, or null when it has none or only
// whitespace (the layout between child elements). Requests are loaded with
// MXML_OPAQUE_CALLBACK, so an element's whole content, spaces included, is
// one opaque node: read it with this or mxmlGetOpaque, not mxmlGetText.
const char *XmlParser_NodeText(mxml_node_t *element);

// An element text without the layout whitespace (spaces, tabs, line ends)
// some clients put around a value; null gives "".
std::string XmlTrimLayout(const char *text);
