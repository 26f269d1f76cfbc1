#include "spiral/angles.h"

#include <cmath>

#include "spiral/whole_degree_table.inc"

namespace {
const int kFirstTableDegree = -30;
const int kLastTableDegree = 359;

// Index into the tables, or -1 for an angle that is not a whole degree of the table's range.
int TableIndex(double degrees)
{
    if (!(degrees >= kFirstTableDegree && degrees <= kLastTableDegree))
        return -1;
    const int whole = static_cast<int>(degrees);
    return whole == degrees ? whole - kFirstTableDegree : -1;
}
}  // namespace

double DegToRad(double degrees)
{
    return (3.141592653589793 * degrees) * (1.0 / 180.0);
}

double NormalizeDegrees(double degrees)
{
    while (degrees < 0)
        degrees += 360;
    while (degrees >= 360)
        degrees -= 360;
    return degrees;
}

double SinOfDegrees(double degrees)
{
    const int i = TableIndex(degrees);
    return i >= 0 ? kSinOfDegree[i] : std::sin(DegToRad(degrees));
}

double CosOfDegrees(double degrees)
{
    const int i = TableIndex(degrees);
    return i >= 0 ? kCosOfDegree[i] : std::cos(DegToRad(degrees));
}
