// Reading a request: element lookup below the action element and element
// texts as clients mean them. Requests are loaded as text nodes (one per
// word); an element's text is its words joined by single spaces, so the
// layout whitespace of a pretty-printed request is never part of a value.
// Used by every handler's request parser and by the UsernameToken collection.
#pragma once

#include <string>

#include <mxml.h>

// The text directly inside `element` (nested elements are not part of it):
// its words in document order, one space where the request had whitespace
// between them, none around them; a CDATA section counts as text and is
// taken as it stands. "" when it has none. Given a text node (a sibling walk
// meets them), its word.
std::string XmlParser_ElementText(mxml_node_t *element);

// First element named exactly `name` (prefix included, "tt:Address") in the
// subtree below `node`, or null. A null node gives null.
mxml_node_t *XmlParser_FindElement(mxml_node_t *node, const char *name);

// Namespaces of the ONVIF request elements, for the lookups by namespace.
inline constexpr char ONVIF_NS_TT[] = "http://www.onvif.org/ver10/schema";
inline constexpr char ONVIF_NS_TDS[] = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr char ONVIF_NS_TRT[] = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr char ONVIF_NS_TR2[] = "http://www.onvif.org/ver20/media/wsdl";
inline constexpr char ONVIF_NS_TIMG[] = "http://www.onvif.org/ver20/imaging/wsdl";
inline constexpr char ONVIF_NS_TPTZ[] = "http://www.onvif.org/ver20/ptz/wsdl";
inline constexpr char ONVIF_NS_TEV[] = "http://www.onvif.org/ver10/events/wsdl";
inline constexpr char ONVIF_NS_TAN[] = "http://www.onvif.org/ver20/analytics/wsdl";

// First element below `node` (whole subtree, document order) written exactly
// as `qname` ("tt:Address"), or whose local name is qname's and whose prefix
// (none: the default namespace) an xmlns attribute on it or an ancestor binds
// to `ns`: clients choose their own prefixes (ns0:, a default namespace).
// Null when there is none.
mxml_node_t *XmlParser_FindElementNs(mxml_node_t *node, const char *ns, const char *qname);
// Its text into *text; 0, or -1 when there is no such element or it has no
// text (*text is then left alone).
int XmlParser_GetElementTextNs(mxml_node_t *node, const char *ns, const char *qname,
                               std::string *text);
// The namespace `element`'s own prefix is bound to (the default namespace
// when it has none), from the nearest xmlns attribute on it or an ancestor;
// null when unbound or for a null element. Tells apart the services whose
// actions share a name (imaging's Stop and PTZ's, media's OSD and media2's).
const char *XmlParser_ElementNamespace(mxml_node_t *element);
// The name of `element` without its prefix ("tt:Brightness" gives
// "Brightness"); null for a null node or one that is not an element.
const char *XmlParser_LocalName(mxml_node_t *element);

// First element named `nameA` below `node` (whole subtree), else the first
// named `nameB` (may be null); its text goes to *text. 0, or -1 when neither
// element exists or the one found has no text (*text is then left alone).
int XmlParser_GetElementText(mxml_node_t *node, const char *nameA, const char *nameB,
                             std::string *text);
