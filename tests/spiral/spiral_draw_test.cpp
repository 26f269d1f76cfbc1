#include "spiral/spiral_draw.h"

#include "core_frame.h"
#include "frame_hash.h"
#include "image/block_mask.h"
#include "image/dib_image.h"
#include "pinned_frames.h"
#include "spiral_fixture.h"

namespace {

class DrawSpiralTest : public SpiralTest {
protected:
    void SetUp() override
    {
        // The base class goes first: it sets the extent to 1024x768, which would otherwise replace
        // the 40x30 that matches the image.
        SpiralTest::SetUp();
        g_screenWidth = 40;
        g_screenHeight = 30;
        ASSERT_EQ(image.Create(40, 30, 24), 1);
        // Stale pixels from an earlier frame: every frame starts by clearing them.
        image.FillRect(0, 0, 39, 29, 9, 9, 9);
    }

    static void Triangle(int slot, int x1, int y1, int x2, int y2, int x3, int y3)
    {
        g_particles[slot] = Particle{1, x1, y1, x2, y2, x3, y3, 240, 240, 80};
    }

    const std::uint8_t* At(int x, int y) const { return image.GetLinePtr(y) + 3 * x; }

    // A draw into the picture, which holds nothing the renderer drew: all of it is written.
    void Draw() { DrawSpiral(image, nullptr, drawn); }

    CDibImage image;
    CBlockMask drawn;
};

}  // namespace

TEST_F(DrawSpiralTest, FrameWithoutLiveParticlesIsBlack)
{
    g_particles[3] = Particle{0, 0, 0, 39, 0, 0, 29, 255, 255, 255};  // stale slot: not drawn
    Draw();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(At(x, y)[0] | At(x, y)[1] | At(x, y)[2], 0) << x << "," << y;
}

TEST_F(DrawSpiralTest, FreshTrianglesArePaleYellowAndAddWhereTheyOverlap)
{
    Triangle(0, 0, 0, 20, 0, 0, 20);
    Triangle(5, 0, 0, 10, 0, 0, 10);
    Draw();
    const std::uint8_t* single = At(15, 2);
    EXPECT_EQ(single[0], 80);   // blue first in memory
    EXPECT_EQ(single[1], 240);
    EXPECT_EQ(single[2], 240);
    const std::uint8_t* both = At(2, 2);
    EXPECT_EQ(both[0], 160);
    EXPECT_EQ(both[1], 255);
    EXPECT_EQ(both[2], 255);
    EXPECT_EQ(At(30, 25)[0], 0);
}

TEST_F(DrawSpiralTest, TrianglesPartlyOrWhollyOutsideAreClipped)
{
    Triangle(0, -10, -10, 20, -10, -10, 20);  // the corner where x + y <= 10
    Triangle(1, -500, -500, -400, -500, -500, -400);
    Triangle(2, 100000, 3, 100010, 3, 100000, 20);
    Draw();
    EXPECT_EQ(At(0, 0)[1], 240);
    EXPECT_EQ(At(5, 4)[1], 240);
    EXPECT_EQ(At(8, 8)[1], 0);
    EXPECT_EQ(At(39, 3)[1], 0);
    EXPECT_EQ(At(39, 29)[1], 0);
}

TEST_F(DrawSpiralTest, TheTopRowOfThePictureIsTheLastRowInMemory)
{
    Triangle(0, 0, 0, 39, 0, 0, 0);  // a line along row 0
    g_particles[0].y2 = 1;
    g_particles[0].x2 = 39;
    g_particles[0].y3 = 1;
    g_particles[0].x3 = 0;
    Draw();
    const std::uint8_t* lastInMemory = image.GetBits() + 29 * image.GetStride();
    EXPECT_EQ(lastInMemory[1], 240);
    EXPECT_EQ(image.GetBits()[1], 0);  // the bottom row comes first
}

// Whole frames, pinned: any change of output shows here, on every platform the core builds for.
TEST(PinnedFrames, CoreRendersTheKnownFrames)
{
    for (const PinnedFrame& pinned : kPinnedFrames) {
        EXPECT_EQ(HashImage(RenderCoreFrame(pinned.width, pinned.height, pinned.seed, pinned.frames)),
                  pinned.hash)
            << "seed " << pinned.seed << " " << pinned.width << "x" << pinned.height << " after "
            << pinned.frames << " frames";
    }
}
