// The pointer's rule: the first moves never end the saver, then a move past the slack on both
// axes from where the pointer was first seen does.
#include "wayland/pointer_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Point {
    double x, y;
};

TEST(PointerRule, EndsOnAClearMoveOnBothAxesAfterTheGrace)
{
    struct Case {
        const char* name;
        bool seenFirst;            // entered at (100, 100) before the moves
        std::vector<Point> moves;  // the last one is the one asked about
        bool ends;
    };
    const std::vector<Point> grace(kPointerMoveGrace, Point{100, 100});
    auto after = [&grace](Point p) {
        std::vector<Point> moves = grace;
        moves.push_back(p);
        return moves;
    };
    const Case cases[] = {
        {"a far move within the grace", true, {{500, 500}}, false},
        {"past the slack on both axes after the grace", true, after({104, 104}), true},
        {"on the slack itself", true, after({103, 103}), false},
        {"one axis only, however far", true, after({100, 900}), false},
        {"the other axis only", true, after({-900, 100}), false},
        {"back and left past the slack", true, after({96, 95.5}), true},
        {"from the first move when nothing was seen before", false, after({104, 104}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerRule rule;
        if (c.seenFirst)
            rule.Seen(100, 100);
        bool ended = false;
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            ended = rule.Moved(c.moves[i].x, c.moves[i].y);
            if (i + 1 < c.moves.size()) {
                ASSERT_FALSE(ended) << "move " << i;
            }
        }
        EXPECT_EQ(ended, c.ends);
    }
}

TEST(PointerRule, KeepsTheFirstPlaceItWasSeen)
{
    PointerRule rule;
    rule.Seen(10, 10);
    rule.Seen(500, 500);  // another surface entered: the start stays
    for (unsigned i = 0; i < kPointerMoveGrace; ++i)
        EXPECT_FALSE(rule.Moved(10, 10));
    EXPECT_TRUE(rule.Moved(14, 14));
}

}  // namespace
