// One picture across the outputs: its extent, each output's rectangle, and the scale factor.
#include "wayland/picture_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PictureLayout, SpansTheOutputsFromTheLayoutsTopLeft)
{
    struct Case {
        const char* name;
        std::vector<OutputGeometry> outputs;
        int scale;
        PictureLayout layout;
        std::vector<PictureRect> rects;
    };
    const Case cases[] = {
        {"one output", {{0, 0, 640, 480, 1}}, 0, {1, 0, 0, 640, 480}, {{0, 0, 640, 480}}},
        {"side by side, unequal",
         {{0, 0, 640, 480, 1}, {640, 0, 320, 240, 1}},
         0,
         {1, 0, 0, 960, 480},
         {{0, 0, 640, 480}, {640, 0, 320, 240}}},
        {"one left of and above the origin",
         {{0, 0, 800, 600, 1}, {-1024, -100, 1024, 768, 1}},
         1,
         {1, -1024, -100, 1824, 768},
         {{1024, 100, 800, 600}, {0, 0, 1024, 768}}},
        {"scale 2, auto: the logical pixels", {{0, 0, 320, 240, 2}}, 0, {1, 0, 0, 320, 240},
         {{0, 0, 320, 240}}},
        {"scale 2, -scale 1: the device pixels", {{0, 0, 320, 240, 2}}, 1, {2, 0, 0, 640, 480},
         {{0, 0, 640, 480}}},
        {"scales 1 and 2, auto: one picture in logical pixels",
         {{0, 0, 640, 480, 1}, {640, 0, 320, 240, 2}},
         0,
         {1, 0, 0, 960, 480},
         {{0, 0, 640, 480}, {640, 0, 320, 240}}},
        {"both scale 4, -scale 2", {{0, 0, 100, 50, 4}, {0, 50, 100, 50, 4}}, 2,
         {2, 0, 0, 200, 200}, {{0, 0, 200, 100}, {0, 100, 200, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureLayout layout;
        std::string error;
        ASSERT_TRUE(LayOutPicture(c.outputs.data(), static_cast<int>(c.outputs.size()), c.scale,
                                  layout, error))
            << error;
        EXPECT_EQ(layout.factor, c.layout.factor);
        EXPECT_EQ(layout.left, c.layout.left);
        EXPECT_EQ(layout.top, c.layout.top);
        EXPECT_EQ(layout.width, c.layout.width);
        EXPECT_EQ(layout.height, c.layout.height);
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            const PictureRect r = OutputPictureRect(c.outputs[i], layout);
            EXPECT_EQ(r.x, c.rects[i].x) << i;
            EXPECT_EQ(r.y, c.rects[i].y) << i;
            EXPECT_EQ(r.width, c.rects[i].width) << i;
            EXPECT_EQ(r.height, c.rects[i].height) << i;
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
    const Case cases[] = {
        {{{0, 0, 640, 480, 1}}, 3,
         "-scale 3 cannot be shown exactly on an output of scale 1 (only a scale that divides the "
         "output's is)"},
        {{{0, 0, 640, 480, 1}, {640, 0, 320, 240, 2}}, 1,
         "-scale 1 needs every output at the same scale; use -scale auto"},
        {{{0, 0, 1 << 19, 480, 1}, {1 << 19, 0, 1 << 19, 480, 1}, {1 << 20, 0, 1, 1, 1}}, 1,
         "the outputs' layout is too large: 1048577x480 pixels"},
    };
    for (const Case& c : cases) {
        PictureLayout layout;
        std::string error;
        EXPECT_FALSE(LayOutPicture(c.outputs.data(), static_cast<int>(c.outputs.size()), c.scale,
                                   layout, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
