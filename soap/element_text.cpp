// Reading a request: element lookup (by name, or by namespace whatever the
// client's prefix) and element texts without layout whitespace. Called by the
// request parsers of every service and by action recognition.
#include "soap/element_text.h"

#include <string.h>

namespace {

// The namespace an element's prefix is bound to, from the nearest xmlns
// attribute for it on the element or an ancestor; null when unbound.
const char *ElementNamespace(mxml_node_t *element, const char *name) {
    const char *colon = strchr(name, ':');
    std::string attr = "xmlns";
    if (colon) attr.append(":").append(name, static_cast<size_t>(colon - name));
    for (mxml_node_t *n = element; n; n = mxmlGetParent(n)) {
        if (mxmlGetType(n) != MXML_ELEMENT) continue;
        const char *value = mxmlElementGetAttr(n, attr.c_str());
        if (value) return value;
    }
    return nullptr;
}

const char *LocalName(const char *name) {
    const char *colon = strchr(name, ':');
    return colon ? colon + 1 : name;
}

}  // namespace

std::string XmlParser_ElementText(mxml_node_t *element) {
    std::string out;
    if (element && mxmlGetType(element) == MXML_TEXT) {
        const char *word = mxmlGetText(element, nullptr);
        return word ? word : "";
    }
    if (!element || mxmlGetType(element) != MXML_ELEMENT) return out;
    bool space = false;  // whitespace since the last text taken
    for (mxml_node_t *child = mxmlGetFirstChild(element); child;
         child = mxmlGetNextSibling(child)) {
        const char *text = nullptr;
        if (mxmlGetType(child) == MXML_TEXT) {
            int whitespace = 0;
            text = mxmlGetText(child, &whitespace);
            if (whitespace) space = true;
        } else {
            // A CDATA section is text written as it stands ("a<b"), spaces
            // and all; Mini-XML gives it as an element of its own.
            text = mxmlGetCDATA(child);
        }
        if (!text || !*text) continue;  // a run of layout whitespace, or markup
        if (space && !out.empty()) out += ' ';
        out += text;
        space = false;
    }
    return out;
}

mxml_node_t *XmlParser_FindElement(mxml_node_t *node, const char *name) {
    if (!node || !name) return nullptr;
    return mxmlFindElement(node, node, name, nullptr, nullptr, MXML_DESCEND);
}

int XmlParser_GetElementText(mxml_node_t *node, const char *nameA, const char *nameB,
                             std::string *text) {
    if (!node || !text) return -1;
    mxml_node_t *found = XmlParser_FindElement(node, nameA);
    if (!found) found = XmlParser_FindElement(node, nameB);
    if (!found) return -1;
    std::string value = XmlParser_ElementText(found);
    if (value.empty()) return -1;
    *text = std::move(value);
    return 0;
}

mxml_node_t *XmlParser_FindElementNs(mxml_node_t *node, const char *ns, const char *qname) {
    if (!node || !ns || !qname) return nullptr;
    const char *local = LocalName(qname);
    for (mxml_node_t *n = mxmlWalkNext(node, node, MXML_DESCEND); n;
         n = mxmlWalkNext(n, node, MXML_DESCEND)) {
        const char *name = mxmlGetType(n) == MXML_ELEMENT ? mxmlGetElement(n) : nullptr;
        if (!name || strcmp(LocalName(name), local) != 0) continue;
        if (strcmp(name, qname) == 0) return n;
        const char *bound = ElementNamespace(n, name);
        if (bound && strcmp(bound, ns) == 0) return n;
    }
    return nullptr;
}

const char *XmlParser_ElementNamespace(mxml_node_t *element) {
    const char *name =
        element && mxmlGetType(element) == MXML_ELEMENT ? mxmlGetElement(element) : nullptr;
    return name ? ElementNamespace(element, name) : nullptr;
}

const char *XmlParser_LocalName(mxml_node_t *element) {
    const char *name =
        element && mxmlGetType(element) == MXML_ELEMENT ? mxmlGetElement(element) : nullptr;
    return name ? LocalName(name) : nullptr;
}

int XmlParser_GetElementTextNs(mxml_node_t *node, const char *ns, const char *qname,
                               std::string *text) {
    if (!text) return -1;
    std::string value = XmlParser_ElementText(XmlParser_FindElementNs(node, ns, qname));
    if (value.empty()) return -1;
    *text = std::move(value);
    return 0;
}
