/*
 * Runs StepSpiral on prepared arms and particles and checks one frame's effects. A step fades the
 * live triangles and frees the dark ones, may start an arm on a random draw, and lets each running
 * arm drop a triangle before it turns 15 degrees and grows by one. Fading comes before dropping,
 * so a freed slot can be refilled in the same frame and a new triangle keeps its full colour. Most
 * tests fix the first draw through the seed, so that no unplanned arm starts.
 */
#include "spiral/spiral_step.h"

#include <cmath>

#include "spiral/angles.h"
#include "spiral_fixture.h"

using StepSpiralTest = SpiralTest;

TEST_F(StepSpiralTest, FirstStepThatDrawsBelowOneHalfStartsArmOneAndDropsItsFirstTriangle)
{
    SeedSoNextDrawStarts(true);
    // What StartArm will draw, read ahead from a copy of the sequence.
    NextRandom15();
    const double r1 = NextRandom15() / 32768.0, r2 = NextRandom15() / 32768.0;
    const double r3 = NextRandom15() / 32768.0, r4 = NextRandom15() / 32768.0;
    // The search begins at seed 0 each time and so finds the same seed again, which makes the step
    // draw the numbers read ahead above.
    SeedSoNextDrawStarts(true);
    StepSpiral();

    const int cx = static_cast<int>(r1 * 1024), cy = static_cast<int>(r2 * 768);
    // The cast truncates toward zero, so subtracting a negative product equals 36 + trunc(r4 *
    // 72).
    const int angle = static_cast<int>(r3 * 360), life = 36 - static_cast<int>(r4 * -72.0);
    EXPECT_EQ(g_arms.active[0], 1);
    EXPECT_EQ(g_arms.active[1], 0);
    EXPECT_EQ(g_arms.radius[0], 33);
    EXPECT_EQ(g_arms.angle[0], NormalizeDegrees(angle + 15));
    EXPECT_EQ(g_arms.framesLeft[0], life - 1);
    ASSERT_EQ(LiveParticles(), 1);
    const Particle& p = g_particles[0];
    // The new arm drops in the step that starts it, with radius 32 and the angle not yet turned;
    // the 33 and the added 15 degrees come afterwards.
    EXPECT_EQ(p.x1, static_cast<int>(cx + 32 * CosOfDegrees(angle)));
    EXPECT_EQ(p.y1, static_cast<int>(cy + 32 * SinOfDegrees(angle)));
    EXPECT_EQ(p.red, 240);
    EXPECT_EQ(p.green, 240);
    EXPECT_EQ(p.blue, 80);
}

TEST_F(StepSpiralTest, FirstDrawOfOneHalfOrMoreStartsNothing)
{
    SeedSoNextDrawStarts(false);
    StepSpiral();
    for (int i = 0; i < MAX_ARMS; ++i)
        EXPECT_EQ(g_arms.active[i], 0);
    EXPECT_EQ(LiveParticles(), 0);
}

TEST_F(StepSpiralTest, WithEveryArmRunningTheStepStillDrawsExactlyOneNumber)
{
    for (int n = 1; n <= 20; ++n)
        SetArm(n, 500, 400, 32, 0, 50);
    SeedRandom15(1);  // first draw 41: a start, were there room
    StepSpiral();
    EXPECT_EQ(NextRandom15(), 18467);  // the second value of seed 1
    EXPECT_EQ(LiveParticles(), 20);
    for (int n = 21; n <= MAX_ARMS; ++n)
        EXPECT_EQ(g_arms.active[n - 1], 0);
}

TEST_F(StepSpiralTest, ArmOnItsLastFrameSwitchesOffWithoutDropping)
{
    // With one frame left the count runs out before the arm drops, turns or grows, so radius and
    // angle keep their values.
    SetArm(1, 100, 100, 40, 90, 1);
    SeedSoNextDrawStarts(false);
    StepSpiral();
    EXPECT_EQ(g_arms.active[0], 0);
    EXPECT_EQ(g_arms.radius[0], 40);
    EXPECT_EQ(g_arms.angle[0], 90.0);
    EXPECT_EQ(LiveParticles(), 0);
}

TEST_F(StepSpiralTest, CornersTruncateTowardZeroAndStayUnclipped)
{
    struct Case { int cx, cy; double angle; int corners[6]; double angleAfter; };
    const Case cases[] = {
        {100, 100, 0, {132, 100, 110, 100, 124, 85}, 15},
        {100, 100, 90, {100, 132, 100, 110, 114, 124}, 105},
        {0, 0, 180, {-32, 0, -10, 0, -24, 14}, 195},
    };
    for (const Case& c : cases) {
        ResetSpiral();
        SetArm(1, c.cx, c.cy, 32, c.angle, 10);
        SeedSoNextDrawStarts(false);
        StepSpiral();
        const Particle& p = g_particles[0];
        const int got[6] = {p.x1, p.y1, p.x2, p.y2, p.x3, p.y3};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[k], c.corners[k]) << "angle " << c.angle << " value " << k;
        EXPECT_EQ(g_arms.angle[0], c.angleAfter);
        EXPECT_EQ(g_arms.radius[0], 33);
        EXPECT_EQ(g_arms.framesLeft[0], 9);
    }
}

TEST_F(StepSpiralTest, TrailingCornerUsesTheUnnormalisedAngleAndTheTurnWraps)
{
    struct Case { double angle; double trailing; double after; };
    // The trailing angle is the arm's angle less 30 and may go negative: 10 gives -20, not 340.
    // Only the turned angle wraps, 350 + 15 becoming 5.
    const Case cases[] = {{350, 320, 5}, {10, -20, 25}};
    for (const Case& c : cases) {
        ResetSpiral();
        SetArm(1, 300, 300, 50, c.angle, 10);
        SeedSoNextDrawStarts(false);
        StepSpiral();
        EXPECT_EQ(g_particles[0].x3, static_cast<int>((50 * CosOfDegrees(c.trailing)) * 0.9 + 300));
        EXPECT_EQ(g_particles[0].y3, static_cast<int>((50 * SinOfDegrees(c.trailing)) * 0.9 + 300));
        EXPECT_EQ(g_arms.angle[0], c.after);
    }
}

TEST_F(StepSpiralTest, FadeFollowsTheTruncatedProductsAndFreesAfter17Frames)
{
    // Row n holds red, green and blue after n fades. Red keeps 0.8 and the others 0.7 of their
    // value, cut to a whole number each time: red goes 240, 192, 153 (from 153.6).
    const int table[18][3] = {
        {240, 240, 80}, {192, 168, 56}, {153, 117, 39}, {122, 81, 27}, {97, 56, 18}, {77, 39, 12},
        {61, 27, 8},    {48, 18, 5},    {38, 12, 3},    {30, 8, 2},    {24, 5, 1},   {19, 3, 0},
        {15, 2, 0},     {12, 1, 0},     {9, 0, 0},      {7, 0, 0},     {5, 0, 0},    {4, 0, 0},
    };
    Particle& p = g_particles[7];
    p = Particle{1, 0, 0, 0, 0, 0, 0, 240, 240, 80};
    for (int fades = 1; fades <= 17; ++fades) {
        SeedSoNextDrawStarts(false);
        StepSpiral();
        EXPECT_EQ(p.red, table[fades][0]) << fades;
        EXPECT_EQ(p.green, table[fades][1]) << fades;
        EXPECT_EQ(p.blue, table[fades][2]) << fades;
        EXPECT_EQ(p.live, fades < 17 ? 1 : 0) << fades;
    }
}

TEST_F(StepSpiralTest, TriangleIsFreedOnlyWhenAllThreeChannelsAreBelowFive)
{
    struct Case { int before[3]; int after[3]; int live; };
    // Five is the lowest value that keeps a triangle alive, and one channel is enough: in the
    // third case blue, 8 * 0.7 = 5.6 cut to 5, does it alone.
    const Case cases[] = {
        {{7, 0, 0}, {5, 0, 0}, 1},
        {{6, 0, 0}, {4, 0, 0}, 0},
        {{6, 6, 8}, {4, 4, 5}, 1},
        {{6, 7, 6}, {4, 4, 4}, 0},
    };
    for (const Case& c : cases) {
        ResetSpiral();
        g_particles[0] = Particle{1, 0, 0, 0, 0, 0, 0, c.before[0], c.before[1], c.before[2]};
        SeedSoNextDrawStarts(false);
        StepSpiral();
        EXPECT_EQ(g_particles[0].red, c.after[0]);
        EXPECT_EQ(g_particles[0].green, c.after[1]);
        EXPECT_EQ(g_particles[0].blue, c.after[2]);
        EXPECT_EQ(g_particles[0].live, c.live) << c.before[0] << "," << c.before[1] << "," << c.before[2];
    }
}

TEST_F(StepSpiralTest, SlotsFreedByTheFadeAreRefilledFirstInArmOrder)
{
    // Slot 1 fades out this frame; slot 0 and 2 stay; arms 1 and 2 take slots 1 and 3.
    g_particles[0] = Particle{1, 0, 0, 0, 0, 0, 0, 200, 0, 0};
    // This fades to 4, 3, 3 and is freed, while the reds of 200 on either side only drop to 160.
    g_particles[1] = Particle{1, 0, 0, 0, 0, 0, 0, 5, 5, 5};
    g_particles[2] = Particle{1, 0, 0, 0, 0, 0, 0, 200, 0, 0};
    SetArm(1, 10, 10, 32, 0, 10);
    SetArm(2, 500, 500, 32, 0, 10);
    SeedSoNextDrawStarts(false);
    StepSpiral();
    EXPECT_EQ(g_particles[1].live, 1);
    EXPECT_EQ(g_particles[1].x1, 42);   // arm 1's tip
    EXPECT_EQ(g_particles[3].live, 1);
    EXPECT_EQ(g_particles[3].x1, 532);  // arm 2's tip
    EXPECT_EQ(g_particles[1].red, 240);
}

TEST_F(StepSpiralTest, FullPoolSuppressesTheTriangleButTheArmStillTurnsAndGrows)
{
    // At 255 red fades to 204, so no slot comes free during this step. A triangle dropped by the
    // arm would show up as red 240.
    for (Particle& p : g_particles)
        p = Particle{1, 0, 0, 0, 0, 0, 0, 255, 255, 255};
    SetArm(1, 100, 100, 32, 345, 10);
    SeedSoNextDrawStarts(false);
    StepSpiral();
    EXPECT_EQ(g_arms.framesLeft[0], 9);
    EXPECT_EQ(g_arms.radius[0], 33);
    EXPECT_EQ(g_arms.angle[0], 0.0);
    for (const Particle& p : g_particles)
        ASSERT_EQ(p.red, 204);  // faded, none replaced
}

TEST_F(StepSpiralTest, ArmDropsOneTriangleFewerThanItsLifeAndLiveTrianglesStayBounded)
{
    SetArm(1, 500, 300, 32, 0, 6);
    int dropped = 0;
    for (int frame = 0; frame < 8; ++frame) {
        // Triangles outlive this short loop, so the one dropped in frame n lands in slot n, and
        // watching that slot alone counts the drops. A life of 6 gives five, the sixth frame being
        // the one that switches the arm off.
        const int before = g_particles[frame].live;
        SeedSoNextDrawStarts(false);
        StepSpiral();
        dropped += g_particles[frame].live && !before ? 1 : 0;
    }
    EXPECT_EQ(dropped, 5);
    EXPECT_EQ(g_arms.active[0], 0);

    // Over a long run at most 20 arms * 17 frames of triangles are ever live.
    SeedRandom15(77);
    ResetSpiral();
    int most = 0;
    for (int frame = 0; frame < 5000; ++frame) {
        StepSpiral();
        most = std::max(most, LiveParticles());
    }
    EXPECT_LE(most, 340);
    // The lower bound shows that the run really filled the pool; with few arms started, the limit
    // of 340 would prove nothing.
    EXPECT_GT(most, 200);
}
