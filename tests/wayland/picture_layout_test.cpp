// One picture across the outputs: its extent, each output's device pixels of it, the block a
// picture pixel takes there, and how its buffer meets the output.
#include "wayland/picture_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What one output is expected to get. The start and size count device pixels, and the start is
// measured in device space at this output's own block size. So start / block is the picture pixel
// it begins with: 1280 with blocks of 2 begins at picture pixel 640.
struct Place {
    int x, y, width, height, block, bufferScale;
    // True in the rows where the buffer's pixels per logical pixel are not a whole scale the
    // output can use as it stands. Those rows all expect a bufferScale of 1, since the viewport
    // then maps the buffer to the logical size.
    bool viewport;
};

// Runs each row of the table through LayOutPicture and compares the picture's extent and every
// output's placement. Results are matched to outputs by index, so the order of the outputs must be
// kept.
TEST(PictureLayout, EachOutputShowsItsPartInItsOwnDevicePixels)
{
    struct Case {
        const char* name;
        // Each is a logical x, y, width and height, then the whole scale wl_output reports, then,
        // where given, the mode in device pixels. A fractional scale shows only in the mode: 960 /
        // 640 is 1.5 although wl_output says 2.
        std::vector<OutputGeometry> outputs;
        // 0 is auto; N asks for N x N blocks.
        int scale;
        // In picture pixels, with a cut block counted whole: 640 device pixels in blocks of 3 make
        // 214.
        int width, height;  // the picture's extent
        std::vector<Place> places;
    };
    // With 1.5 beside 1, blocks of 3 and 2 both give half a picture pixel per logical one. The
    // second output's logical x of 640 is then picture pixel 320, and 320 * 3 = 960 is its device
    // start. With six scales the rate is 1.75 / 2 = 0.875, so the last output starts at picture
    // pixel 2000 * 0.875 = 1750 (device 1750 * 3 = 5250). Its 1200 / 3 = 400 more set the width of
    // 2150.
    const Case cases[] = {
        {"one output", {{0, 0, 640, 480, 1}}, 0, 640, 480, {{0, 0, 640, 480, 1, 1, false}}},
        {"side by side, unequal",
         {{0, 0, 640, 480, 1}, {640, 0, 320, 240, 1}},
         0, 960, 480,
         {{0, 0, 640, 480, 1, 1, false}, {640, 0, 320, 240, 1, 1, false}}},
        {"one left of and above the origin",
         {{0, 0, 800, 600, 1}, {-1024, -100, 1024, 768, 1}},
         1, 1824, 768,
         {{1024, 100, 800, 600, 1, 1, false}, {0, 0, 1024, 768, 1, 1, false}}},
        {"scale 2, auto: 2x2 blocks of the logical picture", {{0, 0, 320, 240, 2}}, 0, 320, 240,
         {{0, 0, 640, 480, 2, 2, false}}},
        {"scale 2, -scale 1: the device pixels", {{0, 0, 320, 240, 2}}, 1, 640, 480,
         {{0, 0, 640, 480, 1, 2, false}}},
        {"scale 2, -scale 3: 3x3 blocks, the last cut", {{0, 0, 320, 240, 2}}, 3, 214, 160,
         {{0, 0, 640, 480, 3, 2, false}}},
        {"scale 1, -scale 3", {{0, 0, 640, 480, 1}}, 3, 214, 160, {{0, 0, 640, 480, 3, 1, false}}},
        {"scales 2 and 1, auto: one picture in logical pixels, each at its own scale",
         {{0, 0, 320, 240, 2}, {320, 0, 640, 480, 1}},
         0, 960, 480,
         {{0, 0, 640, 480, 2, 2, false}, {320, 0, 640, 480, 1, 1, false}}},
        {"scales 1 and 2 swapped",
         {{0, 0, 640, 480, 1}, {640, 0, 320, 240, 2}},
         0, 960, 480,
         {{0, 0, 640, 480, 1, 1, false}, {1280, 0, 640, 480, 2, 2, false}}},
        {"both scale 4, -scale 2: blocks of 2 across one device space",
         {{0, 0, 100, 50, 4}, {0, 50, 100, 50, 4}},
         2, 200, 200,
         {{0, 0, 400, 200, 2, 4, false}, {0, 200, 400, 200, 2, 4, false}}},
        {"both scale 1, -scale 3: a block may straddle two outputs",
         {{0, 0, 100, 60, 1}, {100, 0, 100, 60, 1}},
         3, 67, 20,
         {{0, 0, 100, 60, 3, 1, false}, {100, 0, 100, 60, 3, 1, false}}},
        {"scale 1.5 (sway: wl_output says 2): blocks of 1, through a viewport",
         {{0, 0, 640, 480, 2, 960, 720}}, 0, 960, 720, {{0, 0, 960, 720, 1, 1, true}}},
        {"scale 1.5 beside scale 1, auto: 2x2 and 3x3 blocks, one picture",
         {{0, 0, 640, 480, 1}, {640, 0, 640, 480, 2, 960, 720}},
         0, 640, 240,
         {{0, 0, 640, 480, 2, 1, false}, {960, 0, 960, 720, 3, 1, true}}},
        {"a turned output's mode: whole", {{0, 0, 1080, 1920, 1, 1080, 1920}}, 0, 1080, 1920,
         {{0, 0, 1080, 1920, 1, 1, false}}},
        // Rounded logical sizes: sway gives 1366x768 at 1.5 a logical 910x512 (1366 / 910 is
        // 1.5011), read as 1.5: one picture, 3x3 and 2x2 blocks, and a buffer of the 1365 pixels
        // the compositor draws 910 logical ones in.
        {"a 1366x768 laptop at 1.5 beside a monitor at 1, auto",
         {{0, 0, 910, 512, 2, 1366, 768}, {910, 0, 1920, 1080, 1}},
         0, 1415, 540,
         {{0, 0, 1365, 768, 3, 1, true}, {910, 0, 1920, 1080, 2, 1, false}}},
        {"640x480 at scale 3 (logical 213x160) beside scale 1, auto",
         {{0, 0, 213, 160, 3, 640, 480}, {213, 0, 1920, 1080, 1}},
         0, 2133, 1080,
         {{0, 0, 639, 480, 3, 1, true}, {213, 0, 1920, 1080, 1, 1, false}}},
        // No picture pixel whole on both within 3 times their own: each its own block, the
        // picture at the smaller rate (1 a logical pixel); the finer output shows more.
        {"scale 1.25 beside scale 1, auto: blocks of 1, the 1.25 output's part overlapping",
         {{0, 0, 800, 600, 1}, {800, 0, 800, 600, 2, 1000, 750}},
         0, 1800, 750,
         {{0, 0, 800, 600, 1, 1, false}, {800, 0, 1000, 750, 1, 1, true}}},
        {"scales 1, 1.25, 1.5, 1.75, 2 and 3 side by side, auto: the rate of 1.75's 2x2 blocks",
         {{0, 0, 400, 300, 1},
          {400, 0, 400, 300, 2, 500, 375},
          {800, 0, 400, 300, 2, 600, 450},
          {1200, 0, 400, 300, 2, 700, 525},
          {1600, 0, 400, 300, 2, 800, 600},
          {2000, 0, 400, 300, 3, 1200, 900}},
         0, 2150, 450,
         {{0, 0, 400, 300, 1, 1, false},
          {350, 0, 500, 375, 1, 1, true},
          {700, 0, 600, 450, 1, 1, true},
          {2100, 0, 700, 525, 2, 1, true},
          {2800, 0, 800, 600, 2, 2, false},
          {5250, 0, 1200, 900, 3, 3, false}}},
        // -scale N on outputs of different scales: N x N blocks on each, the picture at the
        // coarser output's rate.
        {"scales 2 and 1, -scale 2: 2x2 blocks on both, the scale-2 output's part overlapping",
         {{0, 0, 320, 240, 2}, {320, 0, 640, 480, 1}},
         2, 480, 240,
         {{0, 0, 640, 480, 2, 2, false}, {320, 0, 640, 480, 2, 1, false}}},
        {"the laptop at 1.5 beside a monitor at 1, -scale 1: the device pixels of each",
         {{0, 0, 910, 512, 2, 1366, 768}, {910, 0, 1920, 1080, 1}},
         1, 2830, 1080,
         {{0, 0, 1365, 768, 1, 1, true}, {910, 0, 1920, 1080, 1, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so nothing left from the row before can satisfy a check.
        PictureLayout layout;
        std::string error;
        // A refusal ends the whole test here, the later rows included, as there would be no layout
        // to compare.
        ASSERT_TRUE(LayOutPicture(c.outputs.data(), static_cast<int>(c.outputs.size()), c.scale,
                                  layout, error))
            << error;
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        // Must stop the test on a mismatch, because the loop below indexes layout.outputs by the
        // row's places. A row must also list as many places as outputs, since c.outputs is indexed
        // the same way.
        ASSERT_EQ(layout.outputs.size(), c.places.size());
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            const OutputPlacement& p = layout.outputs[i];
            const Place& want = c.places[i];
            EXPECT_EQ(p.device.x, want.x) << i;
            EXPECT_EQ(p.device.y, want.y) << i;
            EXPECT_EQ(p.device.width, want.width) << i;
            EXPECT_EQ(p.device.height, want.height) << i;
            EXPECT_EQ(p.block, want.block) << i;
            EXPECT_EQ(p.bufferScale, want.bufferScale) << i;
            EXPECT_EQ(p.viewport, want.viewport) << i;
            // The logical width stays as the compositor gave it even where the device width is cut
            // to fit: 910 beside 1365 for the 1366-pixel mode.
            EXPECT_EQ(p.logicalWidth, c.outputs[i].width) << i;
        }
    }
}

// Any mix of scales has a picture (above); only a layout past any real desktop is refused.
TEST(PictureLayout, RefusesOnlyALayoutTooLarge)
{
    // Two outputs of 524288 pixels reach 1048576, and the third, one pixel wide, takes the extent
    // to 1048577. The height is that of the tallest, 480.
    const std::vector<OutputGeometry> outputs = {
        {0, 0, 1 << 19, 480, 1}, {1 << 19, 0, 1 << 19, 480, 1}, {1 << 20, 0, 1, 1, 1}};
    PictureLayout layout;
    std::string error;
    EXPECT_FALSE(LayOutPicture(outputs.data(), static_cast<int>(outputs.size()), 1, layout, error));
    EXPECT_EQ(error, "the outputs' layout is too large: 1048577x480 pixels");
}

// A window has no place in a layout, so PlaceWindow works from its logical size and its output's
// scale alone.
TEST(PictureLayout, AWindowTakesItsOutputsScale)
{
    struct Case {
        // The window's logical size, then the output's whole scale and the picture scale asked
        // for, 0 again being auto.
        int width, height, outputScale, scale;
        int pictureWidth, pictureHeight, block;
    };
    // 320x240 at output scale 2 is 640x480 device pixels: auto takes blocks of 2 and gives
    // 320x240, while blocks of 3 give 214x160, rounded up. Likewise 100 / 8 = 12.5 becomes 13.
    const Case cases[] = {
        {640, 480, 1, 0, 640, 480, 1}, {320, 240, 2, 0, 320, 240, 2}, {320, 240, 2, 1, 640, 480, 1},
        {320, 240, 2, 3, 214, 160, 3}, {100, 100, 1, 8, 13, 13, 8},
    };
    for (const Case& c : cases) {
        OutputPlacement p;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(PlaceWindow(c.width, c.height, c.outputScale, c.scale, p, width, height, error));
        EXPECT_EQ(width, c.pictureWidth);
        EXPECT_EQ(height, c.pictureHeight);
        EXPECT_EQ(p.block, c.block);
        // The buffer scale follows the output whatever block is asked for: the block only sets how
        // many device pixels a picture pixel fills.
        EXPECT_EQ(p.bufferScale, c.outputScale);
        EXPECT_EQ(p.device.width, c.width * c.outputScale);
    }
}

}  // namespace
