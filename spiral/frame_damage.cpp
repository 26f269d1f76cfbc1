#include "spiral/frame_damage.h"

#include "spiral/spiral_state.h"

// Placeholder until the draw records what it touches: the whole picture.
const FrameDamage& GetFrameDamage()
{
    static FrameDamage damage;
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    damage.count = width > 0 && height > 0 ? 1 : 0;
    damage.rects[0] = DamageRect{0, 0, width, height};
    return damage;
}
