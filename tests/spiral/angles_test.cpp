#include "spiral/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(NormalizeDegrees, MapsIntoZeroTo360)
{
    struct Case { double in, out; };
    const Case cases[] = {{-30, 330}, {360, 0}, {375, 15}, {720, 0}, {0, 0}, {359, 359},
                          {15, 15}, {-720, 0}, {-0.5, 359.5}};
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeDegrees(c.in), c.out) << c.in;
}

TEST(DegToRad, MultipliesByPiThenBy1Over180)
{
    EXPECT_EQ(DegToRad(180), 3.141592653589793);
    EXPECT_EQ(DegToRad(0), 0.0);
    EXPECT_EQ(DegToRad(-30), (3.141592653589793 * -30) * 0.005555555555555556);
    EXPECT_EQ(DegToRad(359), (3.141592653589793 * 359) * 0.005555555555555556);
}

// Bits of a few whole-degree values as the Linux C library gives them, so that a Windows build
// (whose C library rounds some of them differently) is checked against them too.
TEST(WholeDegreeTrig, KnownValuesHaveTheLinuxBits)
{
    EXPECT_EQ(SinOfDegrees(180), 0x1.1a62633145c07p-53);  // not exactly 0
    EXPECT_EQ(SinOfDegrees(90), 1.0);
    EXPECT_EQ(CosOfDegrees(90), 0x1.1a62633145c07p-54);
    EXPECT_EQ(CosOfDegrees(0), 1.0);
    EXPECT_EQ(SinOfDegrees(-30), -0x1.fffffffffffffp-2);  // not exactly -0.5
    EXPECT_EQ(CosOfDegrees(60), 0x1.0000000000001p-1);
}

#if defined(__GLIBC__)
// The table is the GNU C library's: every angle the animation can ask for, bit for bit. (Other C
// libraries, Windows' and WebAssembly's musl, differ in the last bit here and there, which is why
// the table exists.)
TEST(WholeDegreeTrig, TableEqualsTheCLibraryForEveryWholeDegreeInUse)
{
    for (int d = -30; d <= 359; ++d) {
        const double a = DegToRad(d);
        const double s = SinOfDegrees(d), c = CosOfDegrees(d);
        const double ls = std::sin(a), lc = std::cos(a);
        EXPECT_EQ(std::memcmp(&s, &ls, sizeof s), 0) << "sin " << d;
        EXPECT_EQ(std::memcmp(&c, &lc, sizeof c), 0) << "cos " << d;
    }
}
#endif

TEST(WholeDegreeTrig, OtherAnglesFallBackToTheCLibrary)
{
    EXPECT_DOUBLE_EQ(SinOfDegrees(30.5), std::sin(DegToRad(30.5)));
    EXPECT_DOUBLE_EQ(CosOfDegrees(400), std::cos(DegToRad(400)));
    EXPECT_DOUBLE_EQ(CosOfDegrees(-31), std::cos(DegToRad(-31)));
}
