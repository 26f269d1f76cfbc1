/*
 * Pins how the animation's global state is reset, how an arm is started and how random numbers
 * become fractions. The generator is shared global state too, so several tests seed it, run the
 * call, and compare the next number with a fresh sequence to show how many numbers were drawn.
 */
#include "spiral_fixture.h"

#include <cmath>

using SpiralState = SpiralTest;

TEST_F(SpiralState, ResetClearsEveryArmAndParticleAndDrawsNothing)
{
    for (int i = 0; i < MAX_ARMS; ++i)
        g_arms.active[i] = 1;
    for (Particle& p : g_particles)
        p.live = 1;
    g_armCount = 3;
    SeedRandom15(5);
    ResetSpiral();
    EXPECT_EQ(g_armCount, 20);
    for (int i = 0; i < MAX_ARMS; ++i)
        EXPECT_EQ(g_arms.active[i], 0) << i;
    EXPECT_EQ(LiveParticles(), 0);
    // Had the reset drawn anything, this would be a later number of seed 5 instead of its first.
    std::int32_t next = NextRandom15();
    SeedRandom15(5);
    EXPECT_EQ(next, NextRandom15());
}

TEST_F(SpiralState, StartArmIgnoresNumbersOutsideTheArmsInUse)
{
    // Arms count from 1 and 20 are in use, so 0 and 21 sit just outside. For INT32_MIN even the
    // step to an index, n - 1, would overflow.
    for (int n : {0, -1, 21, 100, INT32_MIN}) {
        SeedRandom15(9);
        StartArm(n);
        for (int i = 0; i < MAX_ARMS; ++i)
            ASSERT_EQ(g_arms.active[i], 0) << n;
        const std::int32_t next = NextRandom15();
        SeedRandom15(9);
        EXPECT_EQ(next, NextRandom15()) << "StartArm(" << n << ") drew a number";
    }
    StartArm(20);
    EXPECT_EQ(g_arms.active[19], 1);
}

TEST_F(SpiralState, StartArmMapsFourDrawsToCentreAngleAndLife)
{
    // Seed 1 draws 41, 18467, 6334, 26500.
    SeedRandom15(1);
    StartArm(3);
    EXPECT_EQ(g_arms.active[2], 1);
    EXPECT_EQ(g_arms.centerX[2], 1);     // trunc(41 / 32768 * 1024)
    EXPECT_EQ(g_arms.centerY[2], 432);   // trunc(18467 / 32768 * 768)
    EXPECT_EQ(g_arms.angle[2], 69.0);    // trunc(6334 / 32768 * 360)
    EXPECT_EQ(g_arms.framesLeft[2], 94); // 36 + trunc(26500 / 32768 * 72)
    EXPECT_EQ(g_arms.radius[2], 32);
    EXPECT_EQ(g_arms.color[2], 0x0050F0F0u);
}

TEST_F(SpiralState, StartedArmsStayInsideTheirRanges)
{
    int minLife = 1000, maxLife = 0, maxX = 0, maxY = 0, maxAngle = 0;
    SeedRandom15(12345);
    for (int i = 0; i < 20000; ++i) {
        StartArm(1);
        minLife = std::min(minLife, g_arms.framesLeft[0]);
        maxLife = std::max(maxLife, g_arms.framesLeft[0]);
        maxX = std::max(maxX, g_arms.centerX[0]);
        maxY = std::max(maxY, g_arms.centerY[0]);
        maxAngle = std::max(maxAngle, static_cast<int>(g_arms.angle[0]));
        ASSERT_EQ(g_arms.angle[0], std::floor(g_arms.angle[0]));
        ASSERT_GE(g_arms.centerX[0], 0);
        ASSERT_GE(g_arms.centerY[0], 0);
    }
    // The life is 36 plus a whole number from 0 to 71. 20000 starts are plenty to meet both ends,
    // 36 and 107.
    EXPECT_EQ(minLife, 36);
    EXPECT_EQ(maxLife, 107);
    EXPECT_LE(maxX, 1023);
    EXPECT_LE(maxY, 767);
    EXPECT_LE(maxAngle, 359);
    EXPECT_GE(maxAngle, 355);
}

TEST(RandomFraction, IsTheValueOver32768AndNeverOne)
{
    SeedRandom15(1);
    EXPECT_EQ(RandomFraction(), 41.0 / 32768);
    double largest = 0;
    for (int i = 0; i < 200000; ++i)
        largest = std::max(largest, RandomFraction());
    // Staying below one keeps scaled draws in range: 32767 / 32768 * 1024 is 1023.97, which
    // truncates to 1023.
    EXPECT_EQ(largest, 32767.0 / 32768);
}

TEST(SeedRandom, TwoSeedingsInTheSameSecondGiveTheSameSequence)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        SeedRandom();
        const double a = RandomFraction(), b = RandomFraction();
        SeedRandom();
        const double c = RandomFraction(), d = RandomFraction();
        if (std::time(nullptr) != before)
            continue;  // the second turned over in between: try again
        EXPECT_EQ(a, c);
        EXPECT_EQ(b, d);
        // The clock has not moved since `before`, so that value must be the seed SeedRandom used.
        SeedRandom15(static_cast<std::uint32_t>(before));
        EXPECT_EQ(RandomFraction(), a);
        return;
    }
    FAIL() << "could not seed twice within one second";
}
