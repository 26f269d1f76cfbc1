/*
 * Holds the shared animation state and the operations that reset it, start an arm in it and draw
 * random numbers. StartArm needs the screen extent set and ResetSpiral called first, as g_armCount
 * is 0 until then.
 */
#include "spiral/spiral_state.h"

#include <ctime>

#include "common/random15.h"

std::int16_t g_screenWidth = 0;
std::int16_t g_screenHeight = 0;
SpiralArms g_arms;
std::int32_t g_armCount = 0;
Particle g_particles[MAX_PARTICLES];

namespace {
const COLORREF kArmColor = 0x0050F0F0;  // red 240, green 240, blue 80: pale yellow
const std::int32_t kStartRadius = 32;
}

// Only the flags are cleared; the other fields keep old values until StartArm or a new triangle
// overwrites them.
void ResetSpiral()
{
    for (int i = 0; i < MAX_ARMS; ++i)
        g_arms.active[i] = 0;
    g_armCount = ARMS_IN_USE;
    for (int i = 0; i < MAX_PARTICLES; ++i)
        g_particles[i].live = 0;
}

void StartArm(std::int32_t n)
{
    if (n < 1 || n > g_armCount)
        return;
    const int i = n - 1;
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    g_arms.active[i] = 1;
    // Four random numbers are taken in the order x, y, angle, frames; another order would change
    // the run a seed gives.
    g_arms.centerX[i] = static_cast<std::int32_t>(RandomFraction() * width);
    g_arms.centerY[i] = static_cast<std::int32_t>(RandomFraction() * height);
    g_arms.radius[i] = kStartRadius;
    g_arms.angle[i] = static_cast<std::int32_t>(RandomFraction() * 360);
    g_arms.color[i] = kArmColor;
    // 36 plus the whole part of 72 * r: 36 to 107 frames.
    g_arms.framesLeft[i] = 36 - static_cast<std::int32_t>(RandomFraction() * -72.0);
}

double RandomFraction()
{
    return NextRandom15() * (1.0 / 32768.0);
}

void SeedRandom()
{
    SeedRandom15(static_cast<std::uint32_t>(std::time(nullptr)));
}
