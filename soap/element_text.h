// Reading a request: how a request is loaded, element lookup below the
// action element, element texts as clients mean them, and the one reader of
// request parameters (find, number, boolean, token, text) every request
// parser uses. A token's or number's text is its words joined by single
// spaces, so the layout whitespace of a pretty-printed request is never part
// of a value, while a text a person wrote (an OSD text, a name) keeps its
// spaces. Used by action recognition,
// every handler's request parser and the UsernameToken collection.
#pragma once

#include <stdint.h>

#include <string>

#include <mxml.h>

// Loads a request body below `top` as every reader here expects it: the
// content of the elements a person writes (PlainText, Name) as opaque text
// with its spaces, every other element's word by word. The first loaded
// node, or null for text that is not well-formed XML.
mxml_node_t *XmlParser_Load(mxml_node_t *top, const char *text);
// Whether Mini-XML may be handed `text` at all: it takes the bytes FE FF or
// FF FE anywhere in a text as a UTF-16 byte order mark and from there reads
// two bytes at a time, on past the terminating NUL. Neither byte occurs in
// UTF-8, so a text holding one is no XML the camera reads. XmlParser_Load
// checks it; every other load of received bytes must.
bool XmlParser_Loadable(const char *text);

// The text directly inside `element` (nested elements are not part of it):
// its words in document order, one space where the request had whitespace
// between them, none around them; a CDATA section counts as text and is
// taken as it stands. "" when it has none. Given a text node (a sibling walk
// meets them), its words.
std::string XmlParser_ElementText(mxml_node_t *element);
// The text directly inside `element` as the client wrote it: every space,
// tab and line break kept, references decoded, CDATA as it stands. For the
// texts a person writes (an OSD text), where spacing is part of the value.
std::string XmlParser_ElementRawText(mxml_node_t *element);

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

// ---- the request parameter reader --------------------------------------------
// One rule for every request parameter. An element is found by its local name
// below `node` (whole subtree, document order, first match): in namespace
// `ns` whatever prefix the client bound to it (or a default namespace), or
// written without a prefix (or with one no xmlns binds), as some clients do. Numbers, booleans and
// tokens are trimmed (layout whitespace is no part of them); texts a person wrote keep their
// spaces. Every read says why it failed.

enum XmlParamResult {
    XML_PARAM_FOUND = 0,
    XML_PARAM_ABSENT = 1,  // no such element (a token: also an empty one); *value untouched
    XML_PARAM_BAD = -1,    // there, and not a value of its kind: the reason in *why
};

// The parameter's element, or null (also for a null node or name).
mxml_node_t *XmlParam_Find(mxml_node_t *node, const char *ns, const char *local);
// Whether `element` is such a parameter: for the walks over a parameter's
// siblings (a list of Scopes, a second gateway).
bool XmlParam_Is(mxml_node_t *element, const char *ns, const char *local);
// A whole number (XsParseWhole: "25", "+25", "25.0"). An empty element is
// BAD ("Width has no value"), like text that is no number ("Width is not a
// number") or a fraction ("Width is not a whole number").
int XmlParam_Number(mxml_node_t *node, const char *ns, const char *local, int32_t *value,
                    std::string *why);
// An xs:float (XsParseFloat); empty is BAD.
int XmlParam_Float(mxml_node_t *node, const char *ns, const char *local, double *value,
                   std::string *why);
// An xs:boolean ("true", "false", "1", "0"); empty is BAD.
int XmlParam_Boolean(mxml_node_t *node, const char *ns, const char *local, bool *value,
                     std::string *why);
// A token (a name of the camera's, an address, a URI): XmlParser_ElementText.
// An empty element is ABSENT: it names nothing.
int XmlParam_Token(mxml_node_t *node, const char *ns, const char *local, std::string *value);
// A text a person wrote: XmlParser_ElementRawText, also when empty (an empty
// text is a value: no text).
int XmlParam_Text(mxml_node_t *node, const char *ns, const char *local, std::string *value);
