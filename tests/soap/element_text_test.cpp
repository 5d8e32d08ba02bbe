// Reading a request: element lookup below a node and element texts without
// the layout whitespace of a pretty-printed request, on documents loaded as
// the dispatcher loads them (text nodes).
#include "soap/element_text.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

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

// Mini-XML reads on as UTF-16 after the bytes FE FF or FF FE, past a text's
// end: each text sits right before an unreadable page, so a read beyond its
// NUL ends the test. Such text is refused; the same text without the bytes
// loads.
TEST(ElementText, ByteOrderMarkBytesAreRefusedBeforeMiniXmlReadsPastTheText) {
    const long page = sysconf(_SC_PAGESIZE);
    char *map = static_cast<char *>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, map);
    ASSERT_EQ(0, mprotect(map + page, page, PROT_NONE));
    const auto atPageEnd = [&](const std::string &xml) {
        char *text = map + page - xml.size() - 1;
        memcpy(text, xml.c_str(), xml.size() + 1);
        return text;
    };
    for (const char *xml : {"<a>\xff\xfe", "<a>\xfe\xff<", "<r><a>x\xff\xfey</a></r>",
                            "\xfe\xff<r/>", "<r a=\"\xff\xfe\"/>"}) {
        MxmlTree top(mxmlNewXML("1.0"));
        EXPECT_FALSE(XmlParser_Loadable(atPageEnd(xml))) << xml;
        EXPECT_EQ(nullptr, XmlParser_Load(top.get(), atPageEnd(xml))) << xml;
    }
    MxmlTree top(mxmlNewXML("1.0"));
    EXPECT_TRUE(XmlParser_Loadable(atPageEnd("<r><a>x\xc3\xbfy</a></r>")));
    EXPECT_NE(nullptr, XmlParser_Load(top.get(), atPageEnd("<r><a>x\xc3\xbfy</a></r>")));
    munmap(map, 2 * page);
}

}  // namespace

// The one reader of request parameters, on a request loaded as the
// dispatcher loads it.
class RequestParams : public ::testing::Test {
protected:
    void SetUp() override {
        top_.reset(mxmlNewXML("1.0"));
        ASSERT_NE(nullptr, XmlParser_Load(top_.get(), kRequest));
        root_ = XmlParser_FindElement(top_.get(), "r");
        ASSERT_NE(nullptr, root_);
    }
    static constexpr char kNs[] = "urn:tt";
    static constexpr const char *kRequest =
        "<r xmlns:tt=\"urn:tt\" xmlns:x=\"urn:other\" xmlns:ns0=\"urn:tt\">"
        "<x:Width>1</x:Width><ns0:Width>2</ns0:Width><Width>3</Width>"
        "<Height>4</Height><tt:Height>5</tt:Height>"
        "<d xmlns=\"urn:tt\"><Depth>6</Depth></d><u:Unbound>7</u:Unbound>"
        "<x:Only>8</x:Only>"
        "<n1>25</n1><n2> +25 </n2><n3>25.0</n3><n4>25.5</n4><n5>25 fps</n5><n6></n6>"
        "<n7>\n  12\n</n7><n8>99999999999</n8>"
        "<b1>true</b1><b2> 0 </b2><b3>yes</b3>"
        "<t1>\n   H264\n </t1><t2> </t2>"
        "<tt:PlainText>A&amp;B  two  spaces</tt:PlainText><Name>\tMy  Camera </Name>"
        "<tt:PlainText2>  kept as words  </tt:PlainText2>"
        "</r>";

    MxmlTree top_;
    mxml_node_t *root_ = nullptr;
};

TEST_F(RequestParams, FindTakesTheFirstInTheNamespaceOrWithoutPrefix) {
    const struct {
        const char *local;
        const char *text;  // null: none found
    } cases[] = {
        {"Width", "2"},     // x: is another namespace; ns0: is the schema's
        {"Height", "4"},    // unprefixed, before the prefixed one
        {"Depth", "6"},     // a default namespace
        {"Unbound", "7"},   // a prefix no xmlns binds
        {"Only", nullptr},  // only in another namespace
        {"Missing", nullptr},
    };
    for (const auto &c : cases) {
        mxml_node_t *el = XmlParam_Find(root_, kNs, c.local);
        if (!c.text) {
            EXPECT_EQ(nullptr, el) << c.local;
        } else {
            EXPECT_EQ(c.text, XmlParser_ElementText(el)) << c.local;
        }
    }
    EXPECT_EQ(nullptr, XmlParam_Find(nullptr, kNs, "Width"));
}

TEST_F(RequestParams, NumbersBooleansAndTokensSayWhyTheyAreRefused) {
    const struct {
        const char *local;
        int result;
        int32_t value;
        const char *why;
    } numbers[] = {
        {"n1", XML_PARAM_FOUND, 25, ""},
        {"n2", XML_PARAM_FOUND, 25, ""},
        {"n3", XML_PARAM_FOUND, 25, ""},
        {"n7", XML_PARAM_FOUND, 12, ""},
        {"n4", XML_PARAM_BAD, 0, "n4 is not a whole number"},
        {"n8", XML_PARAM_BAD, 0, "n8 is not a whole number"},
        {"n5", XML_PARAM_BAD, 0, "n5 is not a number"},
        {"n6", XML_PARAM_BAD, 0, "n6 has no value"},
        {"none", XML_PARAM_ABSENT, 0, ""},
    };
    for (const auto &c : numbers) {
        int32_t v = -1;
        std::string why;
        EXPECT_EQ(c.result, XmlParam_Number(root_, kNs, c.local, &v, &why)) << c.local;
        EXPECT_EQ(c.result == XML_PARAM_FOUND ? c.value : -1, v) << c.local;
        EXPECT_EQ(c.why, why) << c.local;
    }
    double f = 0;
    std::string why;
    EXPECT_EQ(XML_PARAM_FOUND, XmlParam_Float(root_, kNs, "n4", &f, &why));
    EXPECT_DOUBLE_EQ(25.5, f);
    EXPECT_EQ(XML_PARAM_BAD, XmlParam_Float(root_, kNs, "n5", &f, &why));

    bool b = false;
    EXPECT_EQ(XML_PARAM_FOUND, XmlParam_Boolean(root_, kNs, "b1", &b, &why));
    EXPECT_TRUE(b);
    EXPECT_EQ(XML_PARAM_FOUND, XmlParam_Boolean(root_, kNs, "b2", &b, &why));
    EXPECT_FALSE(b);
    EXPECT_EQ(XML_PARAM_BAD, XmlParam_Boolean(root_, kNs, "b3", &b, &why));
    EXPECT_EQ("b3 is not a boolean", why);

    std::string token = "unchanged";
    EXPECT_EQ(XML_PARAM_FOUND, XmlParam_Token(root_, kNs, "t1", &token));
    EXPECT_EQ("H264", token);
    token = "unchanged";
    EXPECT_EQ(XML_PARAM_ABSENT, XmlParam_Token(root_, kNs, "t2", &token));
    EXPECT_EQ(XML_PARAM_ABSENT, XmlParam_Token(root_, kNs, "none", &token));
    EXPECT_EQ("unchanged", token);
}

// Texts a person wrote keep their spaces; the same element read as a token
// does not.
TEST_F(RequestParams, WrittenTextsKeepTheirSpaces) {
    std::string text;
    EXPECT_EQ(XML_PARAM_FOUND, XmlParam_Text(root_, kNs, "PlainText", &text));
    EXPECT_EQ("A&B  two  spaces", text);
    EXPECT_EQ(XML_PARAM_FOUND, XmlParam_Text(root_, kNs, "Name", &text));
    EXPECT_EQ("\tMy  Camera ", text);
    EXPECT_EQ(XML_PARAM_FOUND, XmlParam_Token(root_, kNs, "Name", &text));
    EXPECT_EQ("My Camera", text);
    // Only the elements a person writes are loaded with their spacing.
    EXPECT_EQ(XML_PARAM_FOUND, XmlParam_Text(root_, kNs, "PlainText2", &text));
    EXPECT_EQ("kept as words", text);
    EXPECT_EQ(XML_PARAM_ABSENT, XmlParam_Text(root_, kNs, "none", &text));
}
