// Response envelope: the template printer, framing and Content-Length,
// fixed replies and the ONVIF date-time text.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "tests/support/time_zone.h"

namespace {

// The templates are named arrays with static storage because XmlFormat takes them as a template
// argument, where a string literal is not allowed.
constexpr char kName[] = "<tt:Name>%s</tt:Name>";
// Six arguments fill it, and %% prints a plain percent sign. All zeros give "0|0|0.000000|00|0.0|
// 0|100%".
constexpr char kNumbers[] = "%d|%u|%f|%02d|%.1f|%5d|100%%";
constexpr char kItem[] = "<i n=\"%d\">%s</i>";
// The start tag has no '>' of its own because the namespace block that replaces %s already ends
// with one.
constexpr char kFixed[] = "<a %s</a>";

// Splits a reply at its empty line and reads the Content-Length header.
bool SplitReply(const std::string &reply, std::string *head, std::string *body, long *length) {
    // The empty line stays with the head, so the body begins at its first byte and its size can be
    // compared with the header. The outputs mean something only when the result is true.
    const size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) {
        return false;
    }
    *head = reply.substr(0, end + 4);
    *body = reply.substr(end + 4);
    // The name, colon and space are 16 characters, which is the offset where strtol starts. It
    // stops at the line's CR.
    const size_t at = head->find("Content-Length: ");
    if (at == std::string::npos) {
        return false;
    }
    *length = strtol(head->c_str() + at + 16, nullptr, 10);
    return true;
}

TEST(Envelope, BadRequestContentLengthMatchesBody) {
    std::string reply;
    ASSERT_EQ(0, HttpRsp_BadReq400(&reply));
    std::string head, body;
    long length = -1;
    ASSERT_TRUE(SplitReply(reply, &head, &body, &length));
    EXPECT_EQ(0u, head.find("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_EQ(static_cast<long>(body.size()), length);
    // The closing tag is 20 characters and CR LF adds two, hence 22.
    EXPECT_EQ("</SOAP-ENV:Envelope>\r\n", body.substr(body.size() - 22));
    EXPECT_NE(std::string::npos, body.find("ter:NotAuthorized"));
}

TEST(Envelope, LongValuesAreNeverCut) {
    const std::string value(100000, 'v');
    const std::string body = StrFormat("<tt:Name>%s</tt:Name>", value.c_str());
    // The tags around the value take 9 + 10 = 19 characters, so the whole is 100019.
    EXPECT_EQ(value.size() + 19, body.size());

    std::string appended = "head";
    StrAppendF(&appended, "%s|%d", value.c_str(), 42);
    // "head" is 4 characters and "|42" is 3. The text already in the string must survive the
    // append.
    EXPECT_EQ(4 + value.size() + 3, appended.size());
    EXPECT_EQ("|42", appended.substr(appended.size() - 3));

    // The value holds no markup characters, so escaping leaves it alone and both printers must
    // give the same text.
    const XmlText xml = XmlFormat<kName>(XmlEscape(value));
    EXPECT_EQ(body, xml.str());

    std::string reply;
    ASSERT_EQ(0, HttpRsp_Frame200(&reply, xml));
    std::string head, got;
    long length = -1;
    ASSERT_TRUE(SplitReply(reply, &head, &got, &length));
    EXPECT_EQ(0u, head.find("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(body, got);
    EXPECT_EQ(static_cast<long>(body.size()), length);
}

// XmlFormat prints numbers as printf does, whatever their size.
TEST(XmlFormat, NumbersAsPrintfPrintsThem) {
    const struct {
        int d;
        unsigned int u;
        double f;
    } cases[] = {
        {0, 0u, 0.0},
        {-7, 7u, -0.25},
        {INT_MIN, UINT_MAX, 1.5},
        {INT_MAX, 4294967295u, 1e70},  // %f of 1e70: longer than any small buffer
        {-1, 1u, -1e300},
    };
    for (const auto &c : cases) {
        // The longest row is -1e300: 309 characters for %f and 304 for %.1f, so snprintf does not
        // cut the expected text.
        char expected[1024];
        snprintf(expected, sizeof(expected), kNumbers, c.d, c.u, c.f, c.d, c.f, c.d);
        EXPECT_EQ(expected, XmlFormat<kNumbers>(c.d, c.u, c.f, c.d, c.f, c.d).str()) << c.d;
    }
}

// A text goes in as it is: escaped once where it was made, never again.
TEST(XmlFormat, TextsGoInOnceEscaped) {
    EXPECT_EQ("<tt:Name>a &amp; &lt;b&gt;</tt:Name>", XmlFormat<kName>(XmlEscape("a & <b>")).str());
    // Input that looks like an entity is still plain text: its '&' is escaped, so a reader gets
    // back the four characters "&lt;".
    EXPECT_EQ("<tt:Name>&amp;lt;</tt:Name>", XmlFormat<kName>(XmlEscape("&lt;")).str());
    // Printed markup nests as it is.
    const XmlText inner = XmlFormat<kName>(XmlText::Trusted("x"));
    EXPECT_EQ("<tt:Name><tt:Name>x</tt:Name></tt:Name>", XmlFormat<kName>(inner).str());
    EXPECT_EQ("<tt:Name></tt:Name>", XmlFormat<kName>(XmlText()).str());

    XmlText list = XmlText::Trusted("<l>");
    // Only the second item needs escaping, which shows that each append adds to the end and leaves
    // its neighbours as they were.
    for (int i = 1; i <= 3; ++i) XmlAppend<kItem>(&list, i, XmlEscape(i == 2 ? "\"" : "v"));
    list += XmlText::Trusted("</l>");
    EXPECT_EQ("<l><i n=\"1\">v</i><i n=\"2\">&quot;</i><i n=\"3\">v</i></l>", list.str());
}

// Copies keep their text, whether escaped (owned) or a trusted constant.
TEST(XmlFormat, CopiesKeepTheirText) {
    // Each '<' becomes the four characters "&lt;", so 100 of them give 400.
    XmlText escaped = XmlEscape(std::string(100, '<'));
    XmlText trusted = XmlText::Trusted("const");
    const XmlText escapedCopy = escaped;
    const XmlText trustedCopy = trusted;
    // The copy was taken before this move and must hold its own text afterwards. The source is not
    // read again.
    const XmlText moved = std::move(escaped);
    EXPECT_EQ(400u, escapedCopy.size());
    EXPECT_EQ(escapedCopy.str(), moved.str());
    EXPECT_EQ("const", trustedCopy.str());
    // Appending must change this object alone, not the copy that came from the same constant.
    trusted += XmlText::Trusted("!");
    EXPECT_EQ("const!", trusted.str());
    EXPECT_EQ("const", trustedCopy.str());
    EXPECT_STREQ("const", XmlText::Trusted("const").c_str());
}

TEST(Envelope, EmptyHeaderHasNoWhitespaceInside) {
    const std::string body = StrFormat(ONVIF_HTTP_400_BODY, ONVIF_HTTP_XMLNS);
    EXPECT_NE(std::string::npos, body.find("<SOAP-ENV:Header></SOAP-ENV:Header>"));
}

TEST(Envelope, LocalTimeCarriesColonOffset) {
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
        // A named zone needs its tzdata file. Without it the C library may fall back to UTC and
        // the expected offset would be wrong, so the case is skipped.
        if (c.zoneFile != nullptr && access(c.zoneFile, R_OK) != 0) {
            continue;
        }
        // In POSIX zone texts the sign counts westward: "IST-5:30" lies east and prints +05:30,
        // while "EST5" prints -05:00 and falls in the previous year.
        ScopedTz tz(c.tz);
        EXPECT_EQ(c.expected, LocalTime2DateTimeString(t)) << c.tz;
    }
}

TEST(Envelope, NamespaceBlockDeclaresEveryPrefixOnceInOrder) {
    const char *const expected[] = {
        "SOAP-ENV", "SOAP-ENC", "xsi",    "xsd",    "wsa",   "wsa5", "wsu",   "xenc", "ds",
        "wsse",     "xmime",    "xmime5", "xmime4", "xop",   "tt",   "tds",   "tmd",  "trt",
        "tr2",      "trp",      "tse",    "tptz",   "tptz1", "timg", "timg1", "tev",  "tan",
        "wsnt",     "extXsd",   "tns1",   "ter",    "tanae", "tanre"};
    std::string block = ONVIF_HTTP_XMLNS;
    ASSERT_EQ('>', block.back());
    size_t pos = 0;
    for (const char *prefix : expected) {
        // The attribute text includes the equals sign and quote, so "tptz" cannot match "tptz1".
        const std::string attr = std::string("xmlns:") + prefix + "=\"";
        // A match must start exactly at pos, so a missing, extra, repeated or reordered
        // declaration shows up here.
        EXPECT_EQ(pos, block.find(attr, pos)) << prefix;
        // The inner find gives the opening quote and the outer one the closing quote. One more
        // step lands behind the declaration, where a single space may follow.
        pos = block.find('"', block.find('"', pos) + 1) + 1;
        if (pos < block.size() && block[pos] == ' ') {
            ++pos;
        }
    }
    EXPECT_EQ(block.size() - 1, pos) << "nothing after the last declaration but '>'";
}

TEST(Envelope, FixedReplyCarriesTheNamespaceBlock) {
    std::string reply;
    ASSERT_EQ(0, HttpRsp_Fixed<kFixed>(&reply));
    std::string head, body;
    long length = -1;
    ASSERT_TRUE(SplitReply(reply, &head, &body, &length));
    EXPECT_EQ(0u, head.find("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ("<a " + std::string(ONVIF_HTTP_XMLNS) + "</a>", body);
    EXPECT_EQ(static_cast<long>(body.size()), length);
    // A null reply is reported as -1.
    EXPECT_EQ(-1, HttpRsp_Fixed<kFixed>(nullptr));
}

}  // namespace
