#pragma once
// The whole state of the spiral animation: the screen extent it draws at, the arm table and the
// particle pool, and the small operations on them. Everything is fixed-size; nothing is allocated.
#include <cstdint>

#include "common/colorref.h"

const int MAX_ARMS = 100;
const int MAX_PARTICLES = 3000;
const int ARMS_IN_USE = 20;  // what ResetSpiral sets g_armCount to

// The picture's size. 16-bit as the Win32 shell stores it; read sign-extended.
extern std::int16_t g_screenWidth;
extern std::int16_t g_screenHeight;

// The arm table, one array per field, indexed by arm number - 1.
struct SpiralArms {
    std::int32_t active[MAX_ARMS];
    std::int32_t centerX[MAX_ARMS];
    std::int32_t centerY[MAX_ARMS];
    double angle[MAX_ARMS];  // degrees in [0, 360), always whole
    std::int32_t radius[MAX_ARMS];
    std::int32_t framesLeft[MAX_ARMS];
    COLORREF color[MAX_ARMS];
};

// One triangle of the pool. Corners are unclipped and may lie outside the picture.
struct Particle {
    std::int32_t live;
    std::int32_t x1, y1;  // the arm's tip
    std::int32_t x2, y2;  // a third of the way from the centre to the tip
    std::int32_t x3, y3;  // 30 degrees behind the tip at 0.9 of the radius
    std::int32_t red, green, blue;
};

extern SpiralArms g_arms;
extern std::int32_t g_armCount;  // arms 1..g_armCount are used; 0 before the first reset
extern Particle g_particles[MAX_PARTICLES];

// All arms inactive, all particles free, g_armCount = 20. Draws no random number.
void ResetSpiral();
// Starts arm n (1-based) at a random place; ignored unless 1 <= n <= g_armCount.
void StartArm(std::int32_t n);

// The next random value as a fraction v / 32768 in [0, 1).
double RandomFraction();
// Seeds the random source with the current time in whole seconds, as the saver does; renders and
// tests that want a given seed call SeedRandom15 (common/random15.h).
void SeedRandom();
