#pragma once
// The picture scale: each picture pixel shown as an s x s block of device pixels, so that the
// spirals keep the size they have on a 96-DPI screen. Only the presentation knows it; the core
// draws its extent as always.
const int MAX_PICTURE_SCALE = 8;

// The scale for a desktop scale factor (device pixels per 96-DPI pixel): the factor rounded down
// unless it is within a quarter of the next whole number, so 1.75 gives 2 and 2.75 gives 3, while
// 125 % and 150 % stay at 1 (a scale of 2 there would make the spirals larger than intended).
// Held to 1..MAX_PICTURE_SCALE; a factor that is not a number gives 1.
int PictureScaleForFactor(double factor);

// The same for a resolution in dots per inch, 96 being 1x. 0 or less (none known) gives 1.
int PictureScaleForDpi(double dpi);

// The picture's extent on an axis of `pixels` device pixels at scale s: ceil(pixels / s), the last
// block cut at the edge. 0 for no pixels.
int ScaledExtent(int pixels, int scale);
