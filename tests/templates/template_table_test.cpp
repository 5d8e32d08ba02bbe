// The template table: every reply template of every service, printed with
// sample arguments, is a well-formed SOAP 1.2 envelope that declares every
// namespace prefix it uses. The rows come from tests/templates/*_rows.cpp.
#include <ctype.h>
#include <gtest/gtest.h>
#include <mxml.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include <set>
#include <string>
#include <vector>

#include "tests/templates/template_rows.h"

std::vector<TemplateGroup> &TemplateRows_All() {
    static std::vector<TemplateGroup> groups;
    return groups;
}

TemplateRows::TemplateRows(const char *service, std::function<std::vector<TemplateRow>()> rows) {
    TemplateRows_All().push_back(TemplateGroup{service, std::move(rows)});
}

namespace {

struct MxmlDelete {
    void operator()(mxml_node_t *node) const { mxmlDelete(node); }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlDelete>;

std::string PrefixOf(const std::string &qname) {
    const size_t colon = qname.find(':');
    return colon == std::string::npos ? std::string() : qname.substr(0, colon);
}

bool Declared(mxml_node_t *element, const std::string &prefix) {
    if (prefix == "xml") return true;
    const std::string attr = "xmlns:" + prefix;
    for (mxml_node_t *n = element; n; n = mxmlGetParent(n)) {
        if (mxmlGetType(n) == MXML_ELEMENT && mxmlElementGetAttr(n, attr.c_str())) return true;
    }
    return false;
}

// A text that reads as a QName ("ter:NoProfile", "tns1:VideoSource/MotionAlarm"):
// a prefix and a local part that start with a letter, one colon, no spaces;
// not a URL, a time or a TZ text ("CST-08:00").
bool LooksLikeQName(const std::string &text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || text.find(' ') != std::string::npos)
        return false;
    if (text.find(':', colon + 1) != std::string::npos)
        return false;  // "HH:mm:ss" is a time format
    if (text.compare(colon, 3, "://") == 0) return false;
    // A URN (the WS-Discovery endpoint and To) is a URI, not a QName.
    if (text.compare(0, 4, "urn:") == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        if (!isalnum(static_cast<unsigned char>(text[i])) && text[i] != '-') return false;
    }
    const unsigned char local = static_cast<unsigned char>(text[colon + 1]);
    return !isdigit(static_cast<unsigned char>(text[0])) && (isalpha(local) || local == '_');
}

// Every undeclared prefix of the document, as "prefix (where)".
std::vector<std::string> UndeclaredPrefixes(mxml_node_t *top) {
    std::vector<std::string> out;
    for (mxml_node_t *n = top; n; n = mxmlWalkNext(n, top, MXML_DESCEND)) {
        if (mxmlGetType(n) == MXML_ELEMENT) {
            const char *name = mxmlGetElement(n);
            if (!name || name[0] == '?' || name[0] == '!') continue;
            const std::string prefix = PrefixOf(name);
            if (!prefix.empty() && !Declared(n, prefix)) out.push_back(prefix + " (" + name + ")");
            for (int i = 0; i < mxmlElementGetAttrCount(n); ++i) {
                const char *attr = nullptr;
                mxmlElementGetAttrByIndex(n, i, &attr);
                const std::string a = attr ? attr : "";
                const std::string ap = PrefixOf(a);
                if (!ap.empty() && ap != "xmlns" && !Declared(n, ap))
                    out.push_back(ap + " (@" + a + ")");
            }
        } else if (mxmlGetType(n) == MXML_OPAQUE) {
            const char *text = mxmlGetOpaque(n);
            std::string t = text ? text : "";
            const size_t b = t.find_first_not_of(" \t\r\n");
            if (b == std::string::npos) continue;
            t = t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
            if (LooksLikeQName(t) && !Declared(mxmlGetParent(n), PrefixOf(t)))
                out.push_back(PrefixOf(t) + " (text " + t + ")");
        }
    }
    return out;
}

// With ONVIF_TEMPLATE_DUMP_DIR set, every printed row is also written to
// <dir>/<name>.xml, where the conformance test checks it against the official
// schemas (tests/conformance/test_templates.py).
void Dump(const char *dir, const TemplateRow &row) {
    const std::string path = std::string(dir) + "/" + row.name + ".xml";
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), fclose);
    ASSERT_TRUE(f) << path;
    EXPECT_EQ(row.text.size(), fwrite(row.text.data(), 1, row.text.size(), f.get())) << path;
}

TEST(TemplateTable, EveryTemplatePrintsWellFormedSoap12WithDeclaredPrefixes) {
    ASSERT_FALSE(TemplateRows_All().empty());
    const char *dump = getenv("ONVIF_TEMPLATE_DUMP_DIR");
    std::set<std::string> names;
    for (const TemplateGroup &group : TemplateRows_All()) {
        for (const TemplateRow &row : group.rows()) {
            SCOPED_TRACE(std::string(group.service) + " " + row.name);
            EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
            if (dump != nullptr) Dump(dump, row);
            EXPECT_EQ(0u, row.text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
            MxmlTree doc(mxmlLoadString(nullptr, row.text.c_str(), MXML_OPAQUE_CALLBACK));
            ASSERT_TRUE(doc) << "not well-formed:\n" << row.text;
            // The envelope's prefix is the template's own (SOAP-ENV, s, env).
            mxml_node_t *envelope = mxmlGetFirstChild(doc.get());
            while (envelope &&
                   (mxmlGetType(envelope) != MXML_ELEMENT || mxmlGetElement(envelope)[0] == '?')) {
                envelope = mxmlGetNextSibling(envelope);
            }
            ASSERT_NE(nullptr, envelope);
            const std::string root = mxmlGetElement(envelope);
            const std::string prefix = PrefixOf(root);
            ASSERT_EQ(prefix + ":Envelope", root);
            EXPECT_STREQ("http://www.w3.org/2003/05/soap-envelope",
                         mxmlElementGetAttr(envelope, ("xmlns:" + prefix).c_str()));
            EXPECT_NE(nullptr, mxmlFindElement(envelope, envelope, (prefix + ":Body").c_str(),
                                               nullptr, nullptr, MXML_DESCEND));
            EXPECT_EQ(std::vector<std::string>{}, UndeclaredPrefixes(doc.get()));
        }
    }
}

// The check itself: what it must refuse.
TEST(TemplateTable, CheckFindsUndeclaredPrefixes) {
    MxmlTree doc(mxmlLoadString(
        nullptr,
        "<a:Root xmlns:a=\"u\"><b:X/><a:Y c:attr=\"1\">d:Value</a:Y><a:Z>http://h:1/x</a:Z>"
        "<a:T>12:30</a:T><a:U>CST-08:00</a:U><a:W xmlns:e=\"v\"><e:In>e:Ok</e:In></a:W></a:Root>",
        MXML_OPAQUE_CALLBACK));
    ASSERT_TRUE(doc);
    EXPECT_EQ((std::vector<std::string>{"b (b:X)", "c (@c:attr)", "d (text d:Value)"}),
              UndeclaredPrefixes(doc.get()));
}

}  // namespace
