// Request elements by namespace: resolves an element's prefix through the
// xmlns attributes of its ancestors. Used by date_time.cpp and network.cpp.
#include "services/device/request_elements.h"

#include <string.h>

#include <string>

namespace {

// The namespace an element's prefix is bound to, from the nearest xmlns
// attribute for it on the element or an ancestor; null when unbound.
const char *ElementNamespace(mxml_node_t *element, const char *name)
{
    const char *colon = strchr(name, ':');
    std::string attr = "xmlns";
    if (colon != nullptr) {
        attr.append(":").append(name, static_cast<size_t>(colon - name));
    }
    for (mxml_node_t *n = element; n != nullptr; n = mxmlGetParent(n)) {
        if (mxmlGetType(n) != MXML_ELEMENT) {
            continue;
        }
        const char *value = mxmlElementGetAttr(n, attr.c_str());
        if (value != nullptr) {
            return value;
        }
    }
    return nullptr;
}

const char *LocalName(const char *name)
{
    const char *colon = strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

}  // namespace

mxml_node_t *XmlParser_FindElementNs(mxml_node_t *node, const char *ns, const char *qname)
{
    if (node == nullptr || ns == nullptr || qname == nullptr) {
        return nullptr;
    }
    const char *local = LocalName(qname);
    for (mxml_node_t *n = mxmlWalkNext(node, node, MXML_DESCEND); n != nullptr;
         n = mxmlWalkNext(n, node, MXML_DESCEND)) {
        const char *name = mxmlGetType(n) == MXML_ELEMENT ? mxmlGetElement(n) : nullptr;
        if (name == nullptr || strcmp(LocalName(name), local) != 0) {
            continue;
        }
        if (strcmp(name, qname) == 0) {
            return n;
        }
        const char *bound = ElementNamespace(n, name);
        if (bound != nullptr && strcmp(bound, ns) == 0) {
            return n;
        }
    }
    return nullptr;
}
