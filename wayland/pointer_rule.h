#pragma once
// The saver's rule for the pointer, as on Windows: the first few moves never end it (a compositor
// may send some as the surfaces appear), then a move more than a few pixels from where the pointer
// was first seen, on both axes, does. Positions are in layout coordinates, so the rule is the same
// on every output.

// The moves that never end the saver, and the distance on each axis that a later one must pass.
const unsigned kPointerMoveGrace = 6;
const double kPointerMoveSlack = 3;

class PointerRule {
public:
    // The pointer is seen at (x, y) without moving (it entered a surface).
    void Seen(double x, double y);
    // The pointer moved to (x, y). True when that is a clear movement that ends the saver.
    bool Moved(double x, double y);

private:
    bool haveStart_ = false;
    double startX_ = 0, startY_ = 0;
    unsigned moves_ = 0;
};
