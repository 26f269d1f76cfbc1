#pragma once
// The picture of a window is made at the window's size divided by the picture scale, rounded up
// (at most MAX_PICTURE_EXTENT on a side), and shown with each pixel a scale x scale block; some
// sizes it cannot hold.
#include <string>

// The picture's extent on an axis of `pixels` window pixels at `scale`.
int WindowPictureExtent(int pixels, int scale);

// The window pixels the picture covers on that axis: all of them, unless the picture was held to
// MAX_PICTURE_EXTENT (the rest of the window stays black). The size of the saver's XImage.
int WindowImageExtent(int pixels, int scale);

// Empty when a picture fits a window of this size at this scale, else the line that says why it
// does not.
std::string WindowTooLargeMessage(int width, int height, int scale);
