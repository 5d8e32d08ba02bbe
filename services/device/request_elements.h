// Request elements by namespace: clients bind their own prefixes (ns0:, a
// default namespace) to the ONVIF namespaces. Used by the date-and-time and
// network request parsers.
#pragma once

#include <mxml.h>

// Namespaces of the request elements the handlers read.
inline constexpr char ONVIF_NS_TT[] = "http://www.onvif.org/ver10/schema";
inline constexpr char ONVIF_NS_TDS[] = "http://www.onvif.org/ver10/device/wsdl";

// First element below `node` (whole subtree, document order) written exactly
// as `qname` ("tt:Address"), or whose local name is qname's and whose prefix
// (none: the default namespace) an xmlns attribute on it or an ancestor binds
// to `ns`: clients choose their own prefixes (ns0:, a default namespace).
// Null when there is none.
mxml_node_t *XmlParser_FindElementNs(mxml_node_t *node, const char *ns, const char *qname);
