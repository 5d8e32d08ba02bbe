// Reading a request: element lookup (by name, or by namespace whatever the
// client's prefix) and element texts without layout whitespace. Called by the
// request parsers of every service and by action recognition.
#include "soap/element_text.h"

#include <string.h>

#include <utility>

#include "soap/xs_value.h"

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

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char *LocalName(const char *name) {
    const char *colon = strchr(name, ':');
    return colon ? colon + 1 : name;
}

}  // namespace

namespace {

// Elements whose text a person wrote, where spacing is part of the value:
// loaded as opaque text. Everything else is loaded word by word (Mini-XML's
// text nodes), so layout whitespace never reaches a value while a space sent
// as a reference (&#10;) stays inside its word.
const char *const kWrittenTexts[] = {"PlainText", "Name", "PresetName"};

mxml_type_t RequestValueType(mxml_node_t *parent) {
    const char *local = XmlParser_LocalName(parent);
    for (const char *name : kWrittenTexts) {
        if (local && strcmp(local, name) == 0) return MXML_OPAQUE;
    }
    return MXML_TEXT;
}

}  // namespace

bool XmlParser_Loadable(const char *text) { return text && !strpbrk(text, "\xfe\xff"); }

mxml_node_t *XmlParser_Load(mxml_node_t *top, const char *text) {
    if (!XmlParser_Loadable(text)) return nullptr;
    return mxmlLoadString(top, text, RequestValueType);
}

std::string XmlParser_ElementText(mxml_node_t *element) {
    std::string out;
    bool space = false;  // whitespace since the last text taken
    // Appends the words of `text`, one space where it has whitespace.
    const auto words = [&out, &space](const char *text) {
        for (const char *p = text; *p; ++p) {
            if (IsXmlSpace(*p)) {
                space = true;
                continue;
            }
            if (space && !out.empty()) out += ' ';
            out += *p;
            space = false;
        }
    };
    if (element && mxmlGetType(element) == MXML_TEXT) {
        const char *word = mxmlGetText(element, nullptr);
        return word ? word : "";
    }
    if (element && mxmlGetType(element) == MXML_OPAQUE) {
        const char *text = mxmlGetOpaque(element);
        if (text) words(text);
        return out;
    }
    if (!element || mxmlGetType(element) != MXML_ELEMENT) return out;
    for (mxml_node_t *child = mxmlGetFirstChild(element); child;
         child = mxmlGetNextSibling(child)) {
        const int type = mxmlGetType(child);
        if (type == MXML_OPAQUE) {
            const char *text = mxmlGetOpaque(child);
            if (text) words(text);
            continue;
        }
        const char *text = nullptr;
        if (type == MXML_TEXT) {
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

std::string XmlParser_ElementRawText(mxml_node_t *element) {
    std::string out;
    if (!element || mxmlGetType(element) != MXML_ELEMENT) return XmlParser_ElementText(element);
    for (mxml_node_t *child = mxmlGetFirstChild(element); child;
         child = mxmlGetNextSibling(child)) {
        const int type = mxmlGetType(child);
        const char *text = nullptr;
        if (type == MXML_OPAQUE) {
            text = mxmlGetOpaque(child);
        } else if (type == MXML_TEXT) {
            // A tree loaded word by word keeps no spacing: one space it is.
            int whitespace = 0;
            text = mxmlGetText(child, &whitespace);
            if (whitespace && text && *text && !out.empty()) out += ' ';
        } else {
            text = mxmlGetCDATA(child);
        }
        if (text) out += text;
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

// ---- the request parameter reader ----------------------------------------------

bool XmlParam_Is(mxml_node_t *element, const char *ns, const char *local) {
    const char *name =
        element && mxmlGetType(element) == MXML_ELEMENT ? mxmlGetElement(element) : nullptr;
    if (!name || !local || strcmp(LocalName(name), local) != 0) return false;
    if (LocalName(name) == name) return true;  // no prefix
    // A prefix bound to no namespace at all is as good as none (a client
    // that leaves out its declarations); one bound elsewhere is another
    // element.
    const char *bound = ElementNamespace(element, name);
    return !bound || (ns && strcmp(bound, ns) == 0);
}

mxml_node_t *XmlParam_Find(mxml_node_t *node, const char *ns, const char *local) {
    if (!node || !local) return nullptr;
    for (mxml_node_t *n = mxmlWalkNext(node, node, MXML_DESCEND); n;
         n = mxmlWalkNext(n, node, MXML_DESCEND)) {
        if (XmlParam_Is(n, ns, local)) return n;
    }
    return nullptr;
}

namespace {

// The trimmed text of the parameter: ABSENT, BAD for an empty one (why says
// so), or FOUND.
int ValueText(mxml_node_t *node, const char *ns, const char *local, std::string *text,
              std::string *why) {
    mxml_node_t *el = XmlParam_Find(node, ns, local);
    if (!el) return XML_PARAM_ABSENT;
    *text = XmlParser_ElementText(el);
    if (text->empty()) {
        if (why) *why = std::string(local) + " has no value";
        return XML_PARAM_BAD;
    }
    return XML_PARAM_FOUND;
}

int Refused(std::string *why, const char *local, const char *what) {
    if (why) *why = std::string(local) + what;
    return XML_PARAM_BAD;
}

}  // namespace

int XmlParam_Number(mxml_node_t *node, const char *ns, const char *local, int32_t *value,
                    std::string *why) {
    std::string text;
    const int found = ValueText(node, ns, local, &text, why);
    if (found != XML_PARAM_FOUND || !value) return found;
    int v = 0;
    switch (XsParseWhole(text.c_str(), &v)) {
    case 0: *value = v; return XML_PARAM_FOUND;
    case -2: return Refused(why, local, " is not a whole number");
    default: return Refused(why, local, " is not a number");
    }
}

int XmlParam_Float(mxml_node_t *node, const char *ns, const char *local, double *value,
                   std::string *why) {
    std::string text;
    const int found = ValueText(node, ns, local, &text, why);
    if (found != XML_PARAM_FOUND || !value) return found;
    double v = 0;
    if (XsParseFloat(text.c_str(), &v) != 0) return Refused(why, local, " is not a number");
    *value = v;
    return XML_PARAM_FOUND;
}

int XmlParam_Boolean(mxml_node_t *node, const char *ns, const char *local, bool *value,
                     std::string *why) {
    std::string text;
    const int found = ValueText(node, ns, local, &text, why);
    if (found != XML_PARAM_FOUND || !value) return found;
    bool v = false;
    if (XsParseBool(text.c_str(), &v) != 0) return Refused(why, local, " is not a boolean");
    *value = v;
    return XML_PARAM_FOUND;
}

int XmlParam_Token(mxml_node_t *node, const char *ns, const char *local, std::string *value) {
    std::string text = XmlParser_ElementText(XmlParam_Find(node, ns, local));
    if (text.empty()) return XML_PARAM_ABSENT;
    if (value) *value = std::move(text);
    return XML_PARAM_FOUND;
}

int XmlParam_Text(mxml_node_t *node, const char *ns, const char *local, std::string *value) {
    mxml_node_t *el = XmlParam_Find(node, ns, local);
    if (!el) return XML_PARAM_ABSENT;
    if (value) *value = XmlParser_ElementRawText(el);
    return XML_PARAM_FOUND;
}
