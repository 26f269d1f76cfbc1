#include "xsaver/picture_size.h"

#include <gtest/gtest.h>

TEST(WindowTooLargeMessage, SaysSoOnlyForWindowsBeyondThePicturesLimit)
{
    struct Case { int width, height; const char* message; };
    const Case cases[] = {
        {640, 480, ""},
        {1, 1, ""},
        {32767, 21845, ""},  // 98304-byte rows: the tallest full-width picture under 2 GiB
        {21845, 32767, ""},
        {32767, 21846, "the window (32767x21846) is too large: a picture holds at most 2 GiB"},
        {32767, 32767, "the window (32767x32767) is too large: a picture holds at most 2 GiB"},
        {65535, 65535, "the window (65535x65535) is too large: a picture holds at most 2 GiB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowTooLargeMessage(c.width, c.height), c.message)
            << c.width << "x" << c.height;
}
