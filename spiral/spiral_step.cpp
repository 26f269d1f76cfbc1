/*
 * Advances the animation by one tick: perhaps starts an arm, fades the live triangles, then lets
 * the active arms drop new ones and move on. The order matters: an arm started in this tick can
 * drop its first triangle at once, new triangles are shown at full colour because the fade came
 * before them, and slots freed by the fade can be reused in the same tick.
 */
#include "spiral/spiral_step.h"

#include "common/colorref.h"
#include "spiral/angles.h"
#include "spiral/spiral_state.h"

namespace {
const double kStartChance = 0.5;
const double kRedFade = 0.8;
const double kGreenBlueFade = 0.7;
const std::int32_t kFadeOutBelow = 5;
const double kTurnDegrees = 15;
const double kInnerCornerFactor = 1.0 / 3.0;
const double kTrailingCornerDegrees = 30;
const double kTrailingCornerFactor = 0.9;

void MaybeStartArm()
{
    // One draw every frame, whatever the arms, so the random sequence depends only on the frame.
    if (RandomFraction() >= kStartChance)
        return;
    // At most one arm starts, the lowest idle one; with all busy the random number is spent
    // without effect.
    for (std::int32_t n = 1; n <= g_armCount; ++n) {
        if (g_arms.active[n - 1] != 1) {
            StartArm(n);
            return;
        }
    }
}

void FadeParticles()
{
    for (Particle& p : g_particles) {
        if (p.live == 0)
            continue;
        // Truncating casts: the fade rounds toward zero, so every triangle dies after 17 frames.
        p.red = static_cast<std::int32_t>(p.red * kRedFade);
        p.green = static_cast<std::int32_t>(p.green * kGreenBlueFade);
        p.blue = static_cast<std::int32_t>(p.blue * kGreenBlueFade);
        // All three must be below 5. From red 240, green 240 and blue 80, red fades slowest (192,
        // 153, 122 and so on) and decides when the slot is freed.
        if (p.red < kFadeOutBelow && p.green < kFadeOutBelow && p.blue < kFadeOutBelow)
            p.live = 0;
    }
}

Particle* LowestFreeParticle()
{
    for (Particle& p : g_particles)
        if (p.live == 0)
            return &p;
    return nullptr;
}

// With centre (100, 100), radius 90 and angle 0 the corners are (190, 100), (130, 100) and (170,
// 59).
void DropTriangle(int i, Particle& p)
{
    const double cx = g_arms.centerX[i];
    const double cy = g_arms.centerY[i];
    const double r = g_arms.radius[i];
    const double theta = g_arms.angle[i];
    p.live = 1;
    SplitColor(g_arms.color[i], p.red, p.green, p.blue);
    const double px = r * CosOfDegrees(theta);
    const double py = r * SinOfDegrees(theta);
    p.x1 = static_cast<std::int32_t>(cx + px);
    p.y1 = static_cast<std::int32_t>(cy + py);
    p.x2 = static_cast<std::int32_t>(px * kInnerCornerFactor + cx);
    p.y2 = static_cast<std::int32_t>(py * kInnerCornerFactor + cy);
    // Not normalised: an arm at 10 degrees puts its trailing corner at -20.
    const double behind = theta - kTrailingCornerDegrees;
    p.x3 = static_cast<std::int32_t>((r * CosOfDegrees(behind)) * kTrailingCornerFactor + cx);
    p.y3 = static_cast<std::int32_t>((r * SinOfDegrees(behind)) * kTrailingCornerFactor + cy);
}

void AdvanceArms()
{
    for (std::int32_t n = 1; n <= g_armCount; ++n) {
        const int i = n - 1;
        if (g_arms.active[i] == 0)
            continue;
        // Counted down before the drop, so an arm started with 36 frames gets 35 ticks that can
        // drop a triangle.
        if (--g_arms.framesLeft[i] < 1) {
            g_arms.active[i] = 0;
            continue;
        }
        // A full pool costs only this triangle; the arm still grows and turns.
        if (Particle* p = LowestFreeParticle())
            DropTriangle(i, *p);
        g_arms.radius[i] += 1;
        g_arms.angle[i] = NormalizeDegrees(g_arms.angle[i] + kTurnDegrees);
    }
}
}  // namespace

void StepSpiral()
{
    MaybeStartArm();
    FadeParticles();
    AdvanceArms();
}
