/*
 * Runs tables of numbers through the rules that relate a window to the picture shown in it,
 * without opening a display. The desktop's resource text gives a scale, the window divided by that
 * scale gives the picture's extent, and that extent multiplied back and cut to the window gives
 * the area covered. A window whose picture would be too large gets a message, any other an empty
 * one.
 */
#include "xsaver/picture_size.h"

#include <gtest/gtest.h>

#include "xsaver/desktop_scale.h"

TEST(WindowTooLargeMessage, SaysSoOnlyForWindowsBeyondThePicturesLimit)
{
    struct Case { int width, height, scale; const char* message; };
    // One more row tips the limit: 98304 * 21845 is 2147450880, just under 2^31 = 2147483648,
    // while 21846 rows make 2147549184. At scale 2, 43692 halves to that same 21846.
    const Case cases[] = {
        {640, 480, 1, ""},
        {1, 1, 1, ""},
        {32767, 21845, 1, ""},  // 98304-byte rows: the tallest full-width picture under 2 GiB
        {21845, 32767, 1, ""},
        {32767, 21846, 1, "the window (32767x21846) is too large: a picture holds at most 2 GiB"},
        {32767, 32767, 1, "the window (32767x32767) is too large: a picture holds at most 2 GiB"},
        {65535, 65535, 1, "the window (65535x65535) is too large: a picture holds at most 2 GiB"},
        // At a scale the picture is the window's size divided by it.
        {65534, 43690, 2, ""},
        {32767, 32767, 2, ""},
        {65534, 43692, 2, "the window (65534x43692) is too large: a picture holds at most 2 GiB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowTooLargeMessage(c.width, c.height, c.scale), c.message)
            << c.width << "x" << c.height << " at scale " << c.scale;
}

TEST(WindowPictureExtent, IsTheWindowDividedByTheScaleRoundedUpAndTheImageWhatItCovers)
{
    struct Case { int pixels, scale, picture, image; };
    // For 10 at scale 3 the picture is 4, since 3 would leave a pixel uncovered; 4 * 3 = 12 is
    // then cut to the window's 10. For 70000 at 2, 35000 is held to 32767, which covers 65534.
    const Case cases[] = {
        {640, 1, 640, 640},     {641, 2, 321, 641},     {640, 2, 320, 640},   {3840, 2, 1920, 3840},
        {1, 8, 1, 1},           {10, 3, 4, 10},         {70000, 1, 32767, 32767},
        {70000, 2, 32767, 65534},  // held to the largest extent: the rest stays black
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowPictureExtent(c.pixels, c.scale), c.picture) << c.pixels << " at " << c.scale;
        EXPECT_EQ(WindowImageExtent(c.pixels, c.scale), c.image) << c.pixels << " at " << c.scale;
    }
}

TEST(DesktopScale, ComesFromXftDpiRoundedAsEverywhere)
{
    struct Case { const char* resources; int scale; };
    // The scale is the dpi over 96, rounded to the nearest whole number and kept within 1 to 8:
    // 144 gives 1.5, which goes down to 1, and 168 gives 1.75, which goes up to 2. Values that are
    // not plain positive numbers give 1.
    const Case cases[] = {
        {nullptr, 1},                       // no resources on the display
        {"", 1},
        {"Xcursor.size:\t24\n", 1},         // resources, but no Xft.dpi
        {"Xft.dpi:\t96\n", 1},
        {"Xft.dpi:\t120\n", 1},             // 125 %
        {"Xft.dpi:\t144\n", 1},             // 150 %
        {"Xft.dpi:\t168\n", 2},             // 175 %
        {"Xft.dpi:\t192\n", 2},
        {"Xcursor.size:\t48\nXft.dpi:\t264\nXft.antialias:\t1\n", 3},  // 2.75
        {"Xft.dpi: 288", 3},
        {"Xft.dpi:\t2000\n", 8},            // held to the largest scale
        {"Xft.dpi:\t0\n", 1},
        {"Xft.dpi:\t-192\n", 1},
        {"Xft.dpi:\tabc\n", 1},
        {"Xft.dpi:\t192dpi\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureScaleForResources(c.resources), c.scale)
            << (c.resources != nullptr ? c.resources : "(none)");
}
