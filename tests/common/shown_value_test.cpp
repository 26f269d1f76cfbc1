// A user's value in a message: one line whatever it holds, nothing a terminal obeys, and text as
// it is otherwise.
#include "common/shown_value.h"

#include <gtest/gtest.h>

TEST(ShownValue, EscapesWhatWouldBreakTheLineOrDriveTheTerminal)
{
    struct Case { std::string value; std::string shown; };
    const Case cases[] = {
        {"frame%04d.png", "frame%04d.png"},
        {"", ""},
        {"x\n\x1b[31mRED", "x\\n\\x1b[31mRED"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"\x7f\x01\x1f", "\\x7f\\x01\\x1f"},
        {"C:\\temp\\n", "C:\\\\temp\\\\n"},           // a backslash typed is not one shown as an escape
        {"\xc2\x9b" "31m", "\\u009b31m"},              // the one-character CSI of C1
        {"\xc2\x85", "\\u0085"},                       // NEL, a line break to some terminals
        {"a\xe2\x80\xa8" "b", "a\\u2028b"},            // the line separator
        {"abc\xe2\x80\xae" "gnp.exe", "abc\\u202egnp.exe"},  // right-to-left override
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        {"\xe7\x94\xbb\xe5\x83\x8f.png", "\xe7\x94\xbb\xe5\x83\x8f.png"},  // Japanese, as it is
        {"caf\xc3\xa9 \xf0\x9f\x8c\x80", "caf\xc3\xa9 \xf0\x9f\x8c\x80"},
        {"\xff\xfe", "\\xff\\xfe"},                    // no UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong slash
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a UTF-16 surrogate
        {"\xe7\x94", "\\xe7\\x94"},                    // cut short at the end
        {"\xe7" "a", "\\xe7a"},                        // cut short in the middle
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownValue(c.value), c.shown) << c.shown;
}

TEST(ShownValue, NoByteOfTheResultIsAControl)
{
    // Every byte value once, alone and after a lead byte.
    for (int first = 0; first < 256; ++first)
        for (int second : {-1, 0x80, 0x9b, 0x0a}) {
            std::string value(1, static_cast<char>(first));
            if (second >= 0)
                value += static_cast<char>(second);
            for (unsigned char byte : ShownValue(value))
                EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << first << " " << second;
        }
}
