// XML text for replies: escaping of the markup characters and removal of what
// XML 1.0 cannot carry (control characters, broken UTF-8, U+FFFE/U+FFFF).
#include "soap/xml_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlEscape, EscapesMarkupAndDropsWhatXmlForbids) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"plain text 123", "plain text 123"},
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"\"quoted\" 'single'", "&quot;quoted&quot; &apos;single&apos;"},
        {"&amp;", "&amp;amp;"},
        {"Kamera S\xc3\xbc"
         "d",
         "Kamera S\xc3\xbc"
         "d"},  // UTF-8 stays
        {"\xe2\x82\xac 4-byte \xf0\x9f\x93\xb7", "\xe2\x82\xac 4-byte \xf0\x9f\x93\xb7"},
        {"eth\x01"
         "0\x7f",
         "eth0"},  // control bytes, DEL
        // The three controls XML carries stay, as references.
        {"tab\there\nline\r", "tab&#9;here&#10;line&#13;"},
        {"bad \xc3( \xff \xc0\xaf end", "bad (   end"},  // broken, overlong
        {"cut \xe2\x82", "cut "},                        // sequence cut short
        {"sur \xed\xa0\x80 x", "sur  x"},                // UTF-16 surrogate
        {"nc \xef\xbf\xbe\xef\xbf\xbf|", "nc |"},        // U+FFFE, U+FFFF
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.out, XmlEscape(c.in).str()) << c.in;
        EXPECT_EQ(c.out, XmlEscape(std::string(c.in)).str()) << c.in;
    }
    EXPECT_EQ("", XmlEscape(static_cast<const char *>(nullptr)).str());
}

TEST(XmlEscape, CleanTextKeepsWholeCharactersWithinItsLimit) {
    // 62 ASCII bytes and a 2-byte character fill 64 bytes: the last one
    // does not fit 63 and goes whole.
    const std::string text = std::string(62, 'n') + "\xc3\xa9";
    EXPECT_EQ(std::string(62, 'n'), XmlCleanText(text.c_str(), 63));
    EXPECT_EQ(text, XmlCleanText(text.c_str(), 64));
    EXPECT_EQ("a<b", XmlCleanText("a<\x02"
                                  "b"))
        << "cleaned, not escaped";
    EXPECT_EQ("a\tb\n", XmlCleanText("a\tb\n\x1b"));
    EXPECT_EQ("", XmlCleanText(nullptr));
}

}  // namespace
