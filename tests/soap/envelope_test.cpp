// Response envelope: framing and Content-Length, the fault templates as XML,
// escaping, the ONVIF date-time text and element text lookup.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "soap/envelope.h"
#include "soap/envelope_templates.h"

namespace {

struct MxmlDelete {
    void operator()(mxml_node_t *node) const { mxmlDelete(node); }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlDelete>;

MxmlTree Parse(const std::string &xml)
{
    MxmlTree top(mxmlNewXML("1.0"));
    if (!top || mxmlLoadString(top.get(), xml.c_str(), MXML_OPAQUE_CALLBACK) == nullptr) {
        return MxmlTree();
    }
    return top;
}

// Splits a reply at its empty line and reads the Content-Length header.
bool SplitReply(const std::string &reply, std::string *head, std::string *body, long *length)
{
    const size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) {
        return false;
    }
    *head = reply.substr(0, end + 4);
    *body = reply.substr(end + 4);
    const size_t at = head->find("Content-Length: ");
    if (at == std::string::npos) {
        return false;
    }
    *length = strtol(head->c_str() + at + 16, nullptr, 10);
    return true;
}

TEST(Envelope, BadRequestContentLengthMatchesBody)
{
    std::string reply;
    ASSERT_EQ(0, HttpRsp_BadReq400(&reply));
    std::string head, body;
    long length = -1;
    ASSERT_TRUE(SplitReply(reply, &head, &body, &length));
    EXPECT_EQ(0u, head.find("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_EQ(static_cast<long>(body.size()), length);
    EXPECT_EQ("</SOAP-ENV:Envelope>\r\n", body.substr(body.size() - 22));
    EXPECT_NE(std::string::npos, body.find("ter:NotAuthorized"));
}

TEST(Envelope, LongValuesAreNeverCut)
{
    const std::string value(100000, 'v');
    const std::string body = StrFormat("<tt:Name>%s</tt:Name>", value.c_str());
    EXPECT_EQ(value.size() + 19, body.size());

    std::string appended = "head";
    StrAppendF(&appended, "%s|%d", value.c_str(), 42);
    EXPECT_EQ(4 + value.size() + 3, appended.size());
    EXPECT_EQ("|42", appended.substr(appended.size() - 3));

    std::string reply;
    ASSERT_EQ(0, HttpRsp_Frame200(&reply, body));
    std::string head, got;
    long length = -1;
    ASSERT_TRUE(SplitReply(reply, &head, &got, &length));
    EXPECT_EQ(0u, head.find("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(body, got);
    EXPECT_EQ(static_cast<long>(body.size()), length);
}

TEST(Envelope, XmlEscape)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"plain text 123", "plain text 123"},
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"\"quoted\" 'single'", "&quot;quoted&quot; &apos;single&apos;"},
        {"&amp;", "&amp;amp;"},
        {"Kamera Süd", "Kamera Süd"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.out, XmlEscape(c.in)) << c.in;
        EXPECT_EQ(c.out, XmlEscape(std::string(c.in))) << c.in;
    }
    EXPECT_EQ("", XmlEscape(static_cast<const char *>(nullptr)));
}

// Element and QName prefixes used by a reply must be declared by its envelope.
void CollectPrefixes(mxml_node_t *top, std::set<std::string> *used, std::set<std::string> *declared)
{
    for (mxml_node_t *node = top; node != nullptr; node = mxmlWalkNext(node, top, MXML_DESCEND)) {
        if (mxmlGetType(node) == MXML_ELEMENT) {
            const std::string name = mxmlGetElement(node);
            if (name.find(':') != std::string::npos) {
                used->insert(name.substr(0, name.find(':')));
            }
            for (int i = 0; i < mxmlElementGetAttrCount(node); ++i) {
                const char *attr = nullptr;
                mxmlElementGetAttrByIndex(node, i, &attr);
                if (attr != nullptr && strncmp(attr, "xmlns:", 6) == 0) {
                    declared->insert(attr + 6);
                }
            }
        } else if (mxmlGetType(node) == MXML_OPAQUE) {
            const std::string text = mxmlGetOpaque(node);
            const size_t colon = text.find(':');
            if (colon != std::string::npos && text.find(' ') == std::string::npos) {
                used->insert(text.substr(0, colon));  // a QName value such as ter:NotAuthorized
            }
        }
    }
}

TEST(Envelope, TemplatesPrintWellFormedSoap12)
{
    const struct {
        const char *name;
        std::string text;
    } bodies[] = {
        {"ONVIF_HTTP_400_BODY", StrFormat(ONVIF_HTTP_400_BODY, ONVIF_HTTP_XMLNS)},
        {"ONVIF_HTTP_401_BODY", StrFormat(ONVIF_HTTP_401_BODY, ONVIF_HTTP_XMLNS)},
    };
    for (const auto &b : bodies) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(0u, b.text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "));
        MxmlTree doc = Parse(b.text);
        ASSERT_TRUE(doc) << b.text;
        mxml_node_t *envelope =
            mxmlFindElement(doc.get(), doc.get(), "SOAP-ENV:Envelope", nullptr, nullptr, MXML_DESCEND);
        ASSERT_NE(nullptr, envelope);
        EXPECT_STREQ("http://www.w3.org/2003/05/soap-envelope",
                     mxmlElementGetAttr(envelope, "xmlns:SOAP-ENV"));
        EXPECT_NE(nullptr, mxmlFindElement(envelope, envelope, "SOAP-ENV:Fault", nullptr, nullptr,
                                           MXML_DESCEND));
        std::set<std::string> used, declared;
        CollectPrefixes(doc.get(), &used, &declared);
        used.erase("xml");
        for (const std::string &prefix : used) {
            EXPECT_EQ(1u, declared.count(prefix)) << "undeclared prefix " << prefix;
        }
        EXPECT_EQ(33u, declared.size());
    }
}

TEST(Envelope, EmptyHeaderHasNoWhitespaceInside)
{
    const std::string body = StrFormat(ONVIF_HTTP_400_BODY, ONVIF_HTTP_XMLNS);
    EXPECT_NE(std::string::npos, body.find("<SOAP-ENV:Header></SOAP-ENV:Header>"));
}

class ScopedTz {
public:
    explicit ScopedTz(const char *tz)
    {
        const char *old = getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

TEST(Envelope, LocalTimeCarriesColonOffset)
{
    const time_t t = 1767225600;  // 2026-01-01T00:00:00Z
    const struct {
        const char *tz;
        const char *expected;
        const char *zoneFile;  // checked when the zone comes from tzdata
    } cases[] = {
        {"UTC0", "2026-01-01T00:00:00+00:00", nullptr},
        {"UTC", "2026-01-01T00:00:00+00:00", "/usr/share/zoneinfo/UTC"},
        {"Asia/Kolkata", "2026-01-01T05:30:00+05:30", "/usr/share/zoneinfo/Asia/Kolkata"},
        {"IST-5:30", "2026-01-01T05:30:00+05:30", nullptr},
        {"EST5", "2025-12-31T19:00:00-05:00", nullptr},
        {"NPT-5:45", "2026-01-01T05:45:00+05:45", nullptr},
    };
    for (const auto &c : cases) {
        if (c.zoneFile != nullptr && access(c.zoneFile, R_OK) != 0) {
            continue;
        }
        ScopedTz tz(c.tz);
        EXPECT_EQ(c.expected, LocalTime2DateTimeString(t)) << c.tz;
    }
}

TEST(Envelope, GetElementTextFallsBackAndSearchesSubtree)
{
    MxmlTree doc = Parse(
        "<r xmlns:tt=\"s\"><a><Name>plain</Name></a><b><c><tt:Token>deep token</tt:Token></c></b>"
        "<tt:Empty></tt:Empty><Blank> </Blank><Later>x</Later><tt:Later>y</tt:Later></r>");
    ASSERT_TRUE(doc);
    mxml_node_t *root = mxmlFindElement(doc.get(), doc.get(), "r", nullptr, nullptr, MXML_DESCEND);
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
        {"tt:Missing", "Missing", -1, nullptr},
        {"tt:Missing", nullptr, -1, nullptr},
        {"tt:Empty", "Name", -1, nullptr},       // A exists without text: no fallback
        {"Blank", nullptr, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a);
        const char *text = "unchanged";
        EXPECT_EQ(c.result, XmlParser_GetElementText(root, c.a, c.b, &text));
        if (c.result == 0) {
            EXPECT_STREQ(c.text, text);
        } else {
            EXPECT_STREQ("unchanged", text);
        }
    }
    const char *text = nullptr;
    EXPECT_EQ(-1, XmlParser_GetElementText(nullptr, "Name", nullptr, &text));
}

TEST(Envelope, TrimLayoutDropsOnlyTheSurroundingWhitespace)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {" \t\r\n", ""},
        {"CST-8", "CST-8"},
        {"\n\t 10.0.0.1 \r\n", "10.0.0.1"},
        {"  a b\tc  ", "a b\tc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.out, XmlTrimLayout(c.in)) << (c.in != nullptr ? c.in : "(null)");
    }
}

}  // namespace
