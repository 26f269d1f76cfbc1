/*
 * Feeds argument lists to ParseRenderOptions and checks the options it fills in or the message it
 * gives. The Parse helper supplies the program name and turns a list into argc and argv. The first
 * test uses one RenderOptions for many calls, so values from one call must not leak into the next,
 * while each refused list starts from a new one. A refusal is checked for a telling part of its
 * message and for being one line.
 */
#include "render/render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spiral/animation.h"

namespace {
// The list is taken by value, so putting the program name in front leaves the caller's list alone.
// Unlike the argv of main, it has no null pointer at its end, so the parser must stop by the
// count.
bool Parse(std::vector<const char*> args, RenderOptions& options, std::string& error)
{
    args.insert(args.begin(), "tovan-render");
    return ParseRenderOptions(static_cast<int>(args.size()), args.data(), options, error);
}
}  // namespace

TEST(RenderOptions, DefaultsAndEveryOption)
{
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--out", "a.png"}, o, error)) << error;
    EXPECT_EQ(o.width, 1024);
    EXPECT_EQ(o.height, 768);
    EXPECT_FALSE(o.haveSeed);
    EXPECT_EQ(o.frames, 100);
    EXPECT_EQ(o.every, 1);
    EXPECT_EQ(o.scale, 1);
    EXPECT_EQ(o.out.suffix, "a.png");

    ASSERT_TRUE(Parse({"--size", "32767x1", "--seed", "4294967295", "--frames", "0", "--every",
                       "5", "--out=f%03d.png"}, o, error)) << error;
    EXPECT_EQ(o.width, 32767);
    EXPECT_EQ(o.height, 1);
    EXPECT_TRUE(o.haveSeed);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.every, 5);
    EXPECT_TRUE(o.out.numbered);

    for (const char* scale : {"1", "2", "8"}) {
        ASSERT_TRUE(Parse({"--scale", scale, "--out", "a.png"}, o, error)) << error;
        // Subtracting '0' turns the digit into its value: '8' - '0' is 8.
        EXPECT_EQ(o.scale, scale[0] - '0');
    }
    ASSERT_TRUE(Parse({"--scale=3", "--out", "a.png"}, o, error)) << error;
    EXPECT_EQ(o.scale, 3);

    ASSERT_TRUE(Parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(Parse({"--version"}, o, error));
    EXPECT_TRUE(o.version);
    // The call before set help in the same object, so this holds just when the parser clears it.
    EXPECT_FALSE(o.help);

    // The largest full-width picture that fits in 2 GiB; standard output as the file.
    ASSERT_TRUE(Parse({"--size", "32767x21845", "--out", "-"}, o, error)) << error;
    // A row of 32767 pixels is 98301 bytes, or 98304 when padded to a multiple of four. 21845 such
    // rows take 2147450880 bytes, just under the 2147483648 of 2 GiB, and one more row goes over.
    EXPECT_EQ(o.height, 21845);
    EXPECT_TRUE(o.toStdout);
    EXPECT_FALSE(o.out.numbered);
    ASSERT_TRUE(Parse({"--out", "-%d.png"}, o, error)) << error;  // numbered files, not stdout
    EXPECT_FALSE(o.toStdout);
    ASSERT_TRUE(Parse({"--out=--odd.png"}, o, error)) << error;  // after '=' any name is the value
    EXPECT_EQ(o.out.suffix, "--odd.png");
    // The step may equal the count: that leaves one frame to write, the last.
    ASSERT_TRUE(Parse({"--frames", "2147483647", "--every", "2147483647", "--out", "f%d"}, o,
                      error)) << error;
    // With zero frames a step of 5 is accepted, although 3 frames with that step are refused in
    // the next test.
    ASSERT_TRUE(Parse({"--frames", "0", "--every", "5", "--out", "f%d"}, o, error)) << error;
}

TEST(RenderOptions, BadInputNamesTheProblem)
{
    struct Case { std::vector<const char*> args; const char* mentions; };
    // The second member is a part of the message, not all of it. In the row with "--size" before
    // "--frames", the next option must not be taken as the size, so the complaint is about a
    // missing value.
    const Case cases[] = {
        {{"--size", "0x10", "--out", "a"}, "--size"},
        {{"--size", "10x", "--out", "a"}, "--size"},
        {{"--size", "-5x5", "--out", "a"}, "--size"},
        {{"--size", "40000x10", "--out", "a"}, "--size"},
        {{"--size", "10x10x10", "--out", "a"}, "--size"},
        {{"--size", " 10x10", "--out", "a"}, "--size"},
        {{"--seed", "4294967296", "--out", "a"}, "--seed"},
        {{"--seed", "-1", "--out", "a"}, "--seed"},
        {{"--seed", "0x10", "--out", "a"}, "--seed"},
        {{"--seed", "99999999999999999999999", "--out", "a"}, "--seed"},
        {{"--frames", "-1", "--out", "a"}, "--frames"},
        {{"--frames", "ten", "--out", "a"}, "--frames"},
        {{"--frames", "2147483648", "--out", "a"}, "--frames"},
        {{"--every", "0", "--out", "a%d"}, "--every"},
        {{"--scale", "0", "--out", "a"}, "bad --scale '0': want a whole number from 1 to 8"},
        {{"--scale", "9", "--out", "a"}, "bad --scale '9'"},
        {{"--scale", "abc", "--out", "a"}, "bad --scale 'abc'"},
        {{"--scale", "1.5", "--out", "a"}, "bad --scale '1.5'"},
        {{"--scale", "auto", "--out", "a"}, "bad --scale 'auto'"},
        {{"--out", "a", "--scale"}, "--scale needs a value"},
        {{"--bogus", "--out", "a"}, "--bogus"},
        {{"--out"}, "--out"},
        {{"--size", "10x10"}, "--out"},
        {{"--out", ""}, "--out"},
        {{"--out", "%s"}, "%s"},
        {{"--size", "32767x21846", "--out", "a"},
         "--size 32767x21846 is too large: a picture holds at most 2 GiB"},
        {{"--size", "21846x32767", "--out", "a"}, "--size 21846x32767 is too large"},
        {{"--size", "--frames", "5", "--out", "a"}, "--size needs a value"},
        {{"--out", "a", "--seed"}, "--seed needs a value"},
        {{"--out", "a", "extra"}, "unexpected argument 'extra'"},
        {{"extra", "--out", "a"}, "unexpected argument 'extra'"},
        {{"--out", "a", "-"}, "unexpected argument '-'"},
        {{"--every", "5", "--out", "a.png"}, "--every needs a numbered --out PATH"},
        {{"--every", "1", "--out", "-"}, "--every needs a numbered --out PATH"},
        {{"--frames", "3", "--every", "5", "--out", "f%d"}, "no frame would be written"},
    };
    for (const Case& c : cases) {
        RenderOptions o;
        std::string error;
        // No case has an empty list, so the first argument is there to print; the second may be
        // missing.
        EXPECT_FALSE(Parse(c.args, o, error)) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

// The renderer's limit on a side is the picture's own (MAX_PICTURE_EXTENT, which the savers and
// the page hold to as well), so the two cannot drift apart: exactly that much is taken on either
// side, one more is refused.
TEST(RenderOptions, ASideIsAtMostThePicturesLargestExtent)
{
    const std::string most = std::to_string(MAX_PICTURE_EXTENT);
    const std::string over = std::to_string(MAX_PICTURE_EXTENT + 1);
    // The loop variable refers to a string in the list, which lives as long as the loop, so the
    // pointer from c_str stays good during Parse.
    for (const std::string& size : {most + "x1", "1x" + most}) {
        RenderOptions o;
        std::string error;
        EXPECT_TRUE(Parse({"--size", size.c_str(), "--out", "a"}, o, error)) << size << ": " << error;
    }
    // The other side is 1, so the picture is tiny in bytes and the limit on a side is what refuses
    // it.
    for (const std::string& size : {over + "x1", "1x" + over}) {
        RenderOptions o;
        std::string error;
        EXPECT_FALSE(Parse({"--size", size.c_str(), "--out", "a"}, o, error)) << size;
        EXPECT_NE(error.find("--size"), std::string::npos) << error;
    }
}
