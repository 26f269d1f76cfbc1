// One picture across the outputs: its extent, each output's device pixels of it, the block a
// picture pixel takes there, and how its buffer meets the output.
#include "wayland/picture_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The result wanted for one output: its rectangle in device pixels, the side of the block a
// picture pixel fills, and how its buffer is declared. Cases fill it by position, so the field
// order matters.
struct Place {
    int x, y, width, height, block, bufferScale;
    bool viewport;
};

TEST(PictureLayout, EachOutputShowsItsPartInItsOwnDevicePixels)
{
    // Places follow the order of the outputs, one for each. A scale of 0 means auto. An output is
    // given as x, y, width and height in logical pixels, then its whole-number scale and, where a
    // case needs it, its mode's size.
    struct Case {
        const char* name;
        std::vector<OutputGeometry> outputs;
        int scale;
        int width, height;  // the picture's extent
        std::vector<Place> places;
    };
    // Sizes that do not divide round up: 640 device pixels in blocks of 3 take 214 blocks, the
    // last cut to one pixel. Positions count in each output's own scale, so logical x 640 becomes
    // 1280 at scale 2. For 1.5 beside 1, the blocks of 2 and 3 meet at one picture column: 640 / 2
    // and 960 / 3 are both 320.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureLayout layout;
        std::string error;
        ASSERT_TRUE(LayOutPicture(c.outputs.data(), static_cast<int>(c.outputs.size()), c.scale,
                                  layout, error))
            << error;
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        // This has to be an ASSERT, since the loop indexes layout.outputs by the number of
        // expected places.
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
            // The logical width stays as given even where the device width differs, as with 640
            // against 960 at scale 1.5.
            EXPECT_EQ(p.logicalWidth, c.outputs[i].width) << i;
        }
    }
}

TEST(PictureLayout, RefusesWhatCannotBeShownExactly)
{
    struct Case {
        std::vector<OutputGeometry> outputs;
        int scale;
        const char* error;
    };
    // The second case reports 1.5, from 960 / 640, and not the 2 that the output also carries. In
    // the third, two widths of 1 << 19 make 1048576 and the last output adds one; all are at scale
    // 1, so only the size can be refused.
    const Case cases[] = {
        {{{0, 0, 640, 480, 1}, {640, 0, 320, 240, 2}}, 1,
         "-scale 1 needs every output at one scale (here 1 and 2); -scale auto shows each at its "
         "own"},
        {{{0, 0, 640, 480, 2, 960, 720}, {640, 0, 640, 480, 1}}, 3,
         "-scale 3 needs every output at one scale (here 1.5 and 1); -scale auto shows each at "
         "its own"},
        {{{0, 0, 1 << 19, 480, 1}, {1 << 19, 0, 1 << 19, 480, 1}, {1 << 20, 0, 1, 1, 1}}, 1,
         "the outputs' layout is too large: 1048577x480 pixels"},
    };
    for (const Case& c : cases) {
        PictureLayout layout;
        std::string error;
        EXPECT_FALSE(LayOutPicture(c.outputs.data(), static_cast<int>(c.outputs.size()), c.scale,
                                   layout, error));
        // The whole message is compared, so new wording in the layout code must be repeated here.
        EXPECT_EQ(error, c.error);
    }
}

TEST(PictureLayout, AWindowTakesItsOutputsScale)
{
    struct Case {
        int width, height, outputScale, scale;
        int pictureWidth, pictureHeight, block;
    };
    // Sizes are logical: 320x240 at scale 2 is 640x480 device pixels, which blocks of 3 cover as
    // 214x160. In the last case 100 / 8 rounds up to 13.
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
        // The buffer scale follows the output and not the block: with picture scale 1 on a scale 2
        // output the block is 1 and the buffer scale still 2.
        EXPECT_EQ(p.bufferScale, c.outputScale);
        EXPECT_EQ(p.device.width, c.width * c.outputScale);
    }
}

}  // namespace
