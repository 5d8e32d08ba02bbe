// Request elements by namespace: the client's prefixes, default namespaces,
// the nearest declaration (soap/element_text).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "soap/element_text.h"

namespace {

struct MxmlDelete {
    void operator()(mxml_node_t *n) const { mxmlDelete(n); }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlDelete>;

MxmlTree Parse(const char *xml) { return MxmlTree(mxmlLoadString(nullptr, xml, MXML_NO_CALLBACK)); }

// Clients choose their own prefixes: the element is known by its namespace.
TEST(RequestElements, FoundByNamespaceNotPrefix) {
    const char kTt[] = "http://www.onvif.org/ver10/schema";
    const struct {
        const char *what;
        const char *xml;
        const char *found;  // text of the element found, null for none
    } cases[] = {
        {"the usual prefix",
         "<r xmlns:tt=\"http://www.onvif.org/ver10/schema\"><tt:Hour>1</tt:Hour></r>", "1"},
        {"the usual prefix even undeclared", "<r><tt:Hour>2</tt:Hour></r>", "2"},
        {"a prefix of the client's",
         "<r><ns1:Hour xmlns:ns1=\"http://www.onvif.org/ver10/schema\">3</ns1:Hour></r>", "3"},
        {"a default namespace on an ancestor",
         "<r xmlns=\"http://www.onvif.org/ver10/schema\"><a><Hour>4</Hour></a></r>", "4"},
        {"the nearest declaration wins",
         "<r xmlns:x=\"http://www.onvif.org/ver10/schema\"><a "
         "xmlns:x=\"urn:other\"><x:Hour>5</x:Hour></a>"
         "<x:Hour>6</x:Hour></r>",
         "6"},
        {"another namespace", "<r xmlns:x=\"urn:other\"><x:Hour>7</x:Hour></r>", nullptr},
        {"no namespace at all", "<r><Hour>8</Hour></r>", nullptr},
        {"another local name",
         "<r xmlns:tt=\"http://www.onvif.org/ver10/schema\"><tt:Hours>9</tt:Hours></r>", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MxmlTree doc = Parse(c.xml);
        ASSERT_TRUE(doc);
        mxml_node_t *found = XmlParser_FindElementNs(doc.get(), kTt, "tt:Hour");
        if (c.found == nullptr) {
            EXPECT_EQ(nullptr, found);
        } else {
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(c.found, XmlParser_ElementText(found));
        }
    }
    EXPECT_EQ(nullptr, XmlParser_FindElementNs(nullptr, kTt, "tt:Hour"));
}

// The namespace of an element itself: what tells media's OSD from media2's
// and imaging's Stop from PTZ's, whatever prefix the client chose.
TEST(RequestElements, NamespaceOfAnElement) {
    MxmlTree doc = Parse(
        "<e xmlns:a=\"urn:a\" xmlns=\"urn:d\"><a:Stop/><Stop/>"
        "<b:Stop xmlns:b=\"urn:b\"/><c:Stop/></e>");
    ASSERT_TRUE(doc);
    std::string found;
    for (mxml_node_t *n = mxmlGetFirstChild(doc.get()); n; n = mxmlGetNextSibling(n)) {
        const char *ns = XmlParser_ElementNamespace(n);
        found += std::string(ns ? ns : "(unbound)") + " ";
    }
    EXPECT_EQ(found, "urn:a urn:d urn:b (unbound) ");
    EXPECT_EQ(nullptr, XmlParser_ElementNamespace(nullptr));
}

}  // namespace
