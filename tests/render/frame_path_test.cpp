/*
 * Checks that a path with at most one number field parses and expands to the name for a frame, and
 * that other percent sequences are refused. ParseFramePath fills either the FramePath or the error
 * text, so a path is expanded here after a successful parse alone.
 */
#include "render/frame_path.h"

#include <gtest/gtest.h>

TEST(FramePath, AcceptsOneNumberFieldAndPercentSigns)
{
    struct Case { const char* text; bool numbered; const char* frame7; };
    // In "%%d-%d-%%" the first pair is a literal percent, so the d after it is plain text and
    // frame 7 gives "%d-7-%".
    const Case cases[] = {
        {"out.png", false, "out.png"},
        {"f%d.png", true, "f7.png"},
        {"f%04d.png", true, "f0007.png"},
        {"f%3d.png", true, "f  7.png"},
        {"100%%.png", false, "100%.png"},
        {"%%d-%d-%%", true, "%d-7-%"},
        {"dir/%02d", true, "dir/07"},
    };
    for (const Case& c : cases) {
        FramePath path;
        std::string error;
        ASSERT_TRUE(ParseFramePath(c.text, path, error)) << c.text << ": " << error;
        EXPECT_EQ(path.numbered, c.numbered) << c.text;
        EXPECT_EQ(FramePathFor(path, 7), c.frame7) << c.text;
    }
    FramePath wide;
    std::string error;
    ASSERT_TRUE(ParseFramePath("%03d", wide, error));
    EXPECT_EQ(FramePathFor(wide, 12345), "12345");  // a width is a minimum
}

TEST(FramePath, RefusesEveryOtherPercentSequence)
{
    // The path is user text: nothing in it may reach a printf format.
    const char* bad[] = {"%s.png", "%n", "a%", "%x", "%ld", "%-4d", "%.3d", "%d%d", "%1d_%02d",
                         "%0d", "%99d", "%*d", "%%%"};
    for (const char* text : bad) {
        FramePath path;
        std::string error;
        EXPECT_FALSE(ParseFramePath(text, path, error)) << text;
        // The message has to quote the refused text unchanged.
        EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}
