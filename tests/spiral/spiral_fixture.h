#pragma once
// A clean animation for each test: extent set, state reset, and helpers that steer the first
// random draw of a step.
#include <gtest/gtest.h>

#include "common/random15.h"
#include "spiral/spiral_state.h"

class SpiralTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_screenWidth = 1024;
        g_screenHeight = 768;
        ResetSpiral();
    }

    // Seeds the generator so that its next value is below 16384 (a start) or not.
    static void SeedSoNextDrawStarts(bool start)
    {
        for (std::uint32_t seed = 0;; ++seed) {
            SeedRandom15(seed);
            if ((NextRandom15() < 16384) == start) {
                SeedRandom15(seed);
                return;
            }
        }
    }

    // Puts arm n (1-based) in a given state.
    static void SetArm(int n, int cx, int cy, int radius, double angle, int framesLeft)
    {
        const int i = n - 1;
        g_arms.active[i] = 1;
        g_arms.centerX[i] = cx;
        g_arms.centerY[i] = cy;
        g_arms.radius[i] = radius;
        g_arms.angle[i] = angle;
        g_arms.framesLeft[i] = framesLeft;
        g_arms.color[i] = 0x0050F0F0;
    }

    static int LiveParticles()
    {
        int live = 0;
        for (const Particle& p : g_particles)
            live += p.live;
        return live;
    }
};
