// Client text for the log: escapes and the length bound.
#include "runtime/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares LogText's exact output for a table of inputs and limits, then checks a null pointer and
// the limit used when none is passed.
TEST(LogText, EscapesWhatCouldBreakTheLineAndBoundsTheLength) {
    struct Case {
        // A std::string with an explicit length keeps the bytes after an embedded NUL, which a
        // plain C string would cut off.
        std::string in;
        // An input of exactly this length stays whole; the "...(8 bytes)" suffix comes on top of
        // the limit and gives the input's full size.
        size_t max;
        std::string out;
    } cases[] = {
        {"admin", LOG_TEXT_MAX, "admin"},
        {"a\nb\rc\td", LOG_TEXT_MAX, "a\\nb\\rc\\td"},
        {"back\\slash", LOG_TEXT_MAX, "back\\\\slash"},  // an escape cannot be faked
        {std::string("nul\0x", 5), LOG_TEXT_MAX, "nul\\x00x"},
        {"\x1b[31mred\x7f", LOG_TEXT_MAX, "\\x1b[31mred\\x7f"},  // terminal controls
        {"caf\xc3\xa9", LOG_TEXT_MAX, "caf\\xc3\\xa9"},
        {"abcdefgh", 3, "abc...(8 bytes)"},
        {"abc", 3, "abc"},
        {"", LOG_TEXT_MAX, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(c.out, LogText(c.in, c.max)) << c.in;
    EXPECT_EQ("(null)", LogText(static_cast<const char *>(nullptr)));
    // The suffix for 1000 bytes is 15 characters, so the result is LOG_TEXT_MAX + 15 long.
    EXPECT_EQ(std::string("...(1000 bytes)").size() + LOG_TEXT_MAX,
              LogText(std::string(1000, 'a')).size());
}

}  // namespace
