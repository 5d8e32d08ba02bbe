// Reading a request: element lookup below a node and element texts without
// the layout whitespace of a pretty-printed request, on documents loaded as
// the dispatcher loads them (text nodes).
#include "soap/element_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct MxmlDelete {
    void operator()(mxml_node_t *node) const { mxmlDelete(node); }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlDelete>;

MxmlTree Parse(const std::string &xml) {
    MxmlTree top(mxmlNewXML("1.0"));
    if (!top || mxmlLoadString(top.get(), xml.c_str(), MXML_NO_CALLBACK) == nullptr) {
        return MxmlTree();
    }
    return top;
}

struct TextCase {
    const char *name;  // an element of the document
    const char *text;  // XmlParser_ElementText of it
};

void ExpectTexts(mxml_node_t *doc, std::initializer_list<TextCase> cases) {
    for (const TextCase &c : cases) {
        EXPECT_EQ(c.text, XmlParser_ElementText(XmlParser_FindElement(doc, c.name))) << c.name;
    }
}

TEST(ElementText, GetElementTextFallsBackAndSearchesSubtree) {
    MxmlTree doc = Parse(
        "<r xmlns:tt=\"s\"><a><Name>plain</Name></a><b><c><tt:Token>deep token</tt:Token></c></b>"
        "<tt:Empty></tt:Empty><Blank> </Blank><Later>x</Later><tt:Later>y</tt:Later></r>");
    ASSERT_TRUE(doc);
    mxml_node_t *root = XmlParser_FindElement(doc.get(), "r");
    ASSERT_NE(nullptr, root);
    const struct {
        const char *a;
        const char *b;
        int result;
        const char *text;
    } cases[] = {
        {"tt:Name", "Name", 0, "plain"},         // prefixed missing: the plain one
        {"tt:Token", "Token", 0, "deep token"},  // found deep below, text whole
        {"tt:Later", "Later", 0, "y"},           // A wins even when B comes first
        {"tt:Missing", "Missing", -1, nullptr}, {"tt:Missing", nullptr, -1, nullptr},
        {"tt:Empty", "Name", -1, nullptr},  // A exists without text: no fallback
        {"Blank", nullptr, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a);
        std::string text = "unchanged";
        EXPECT_EQ(c.result, XmlParser_GetElementText(root, c.a, c.b, &text));
        EXPECT_EQ(c.result == 0 ? c.text : "unchanged", text);
    }
    std::string text;
    EXPECT_EQ(-1, XmlParser_GetElementText(nullptr, "Name", nullptr, &text));
    EXPECT_EQ(nullptr, XmlParser_FindElement(nullptr, "Name"));
}

// What clients that pretty-print their requests send: values on lines of
// their own, indented, and texts split by comments or entities.
TEST(ElementText, LayoutWhitespaceIsNotPartOfTheValue) {
    MxmlTree doc = Parse(
        "<r>\n"
        "  <Scope>\n"
        "      onvif://www.onvif.org/name/Lobby\n"
        "  </Scope>\n"
        "  <Name>\tMy \t  Camera\r\n</Name>\n"
        "  <Split>ab<!-- note -->cd &amp; ef</Split>\n"
        "  <Mixed>one<i>inner</i> two</Mixed>\n"
        "  <Lines>\n\n</Lines>\n"
        "</r>");
    ASSERT_TRUE(doc);
    ExpectTexts(doc.get(), {{"Scope", "onvif://www.onvif.org/name/Lobby"},
                            {"Name", "My Camera"},   // inner whitespace runs become one space
                            {"Split", "abcd & ef"},  // a comment does not split a word
                            {"Mixed", "one two"},    // nested elements are not part of the text
                            {"Lines", ""},
                            {"i", "inner"}});
    EXPECT_EQ("", XmlParser_ElementText(nullptr));
}

// A CDATA section is text the client wrote as it stands: its markup
// characters and spaces are the value, and it joins the words around it.
TEST(ElementText, CdataIsTextAsItStands) {
    MxmlTree doc = Parse(
        "<r>"
        "<Only><![CDATA[a<b & c]]></Only>"
        "<Spaced><![CDATA[  two  spaces ]]></Spaced>"
        "<Around>x <![CDATA[<y>]]> z</Around>"
        "<Joined>ab<![CDATA[cd]]>ef</Joined>"
        "<Brackets><![CDATA[]] >]]></Brackets>"
        "<Empty><![CDATA[]]></Empty>"
        "<Laid>\n  <![CDATA[v]]>\n</Laid>"
        "</r>");
    ASSERT_TRUE(doc);
    ExpectTexts(doc.get(), {{"Only", "a<b & c"},
                            {"Spaced", "  two  spaces "},
                            {"Around", "x <y> z"},
                            {"Joined", "abcdef"},
                            {"Brackets", "]] >"},
                            {"Empty", ""},
                            {"Laid", "v"}});
    std::string text = "unchanged";
    EXPECT_EQ(-1, XmlParser_GetElementText(doc.get(), "Empty", nullptr, &text));
    EXPECT_EQ("unchanged", text);
}

}  // namespace
