#pragma once
// Angles in degrees, measured from +x towards +y (clockwise on screen).

// (pi * degrees) * (1/180): a product, never a division, so every build gets the same bits.
double DegToRad(double degrees);
// The same direction in [0, 360).
double NormalizeDegrees(double degrees);
// sin and cos of DegToRad(degrees). For the whole degrees -30..359, the only angles the
// animation uses, they come from a table holding the Linux C library's results, so Windows
// builds (whose C libraries round a few of them differently) draw the same pixels.
double SinOfDegrees(double degrees);
double CosOfDegrees(double degrees);
