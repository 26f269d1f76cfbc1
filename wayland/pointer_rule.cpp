/*
 * Measures each move past the grace count against the first position latched, so slow drift adds
 * up.
 */
#include "wayland/pointer_rule.h"

#include <cmath>

void PointerRule::Seen(double x, double y)
{
    if (haveStart_)
        return;
    haveStart_ = true;
    startX_ = x;
    startY_ = y;
}

bool PointerRule::Moved(double x, double y)
{
    Seen(x, y);
    if (moves_ < kPointerMoveGrace) {
        ++moves_;
        return false;
    }
    // From (10, 10), a move to (14, 14) passes; (40, 13) does not, since 3 is not above 3.
    return std::fabs(x - startX_) > kPointerMoveSlack && std::fabs(y - startY_) > kPointerMoveSlack;
}
