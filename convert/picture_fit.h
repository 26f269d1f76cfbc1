#pragma once
// The one picture fit of every frontend that shows the picture at a picture scale on a window, a
// canvas or an output of device pixels: the picture is the device's size divided by the scale,
// rounded up (the last blocks cut at the edges), at most MAX_PICTURE_EXTENT a side (the rest of a
// larger device stays black), and some sizes it cannot hold.
#include <string>

struct PictureFit {
    int pictureWidth = 0, pictureHeight = 0;  // the picture's extent
    int deviceWidth = 0, deviceHeight = 0;    // the device pixels it covers: all of them, unless
                                              // the picture was held to its largest extent
    std::string tooLarge;                     // why it does not fit, when it does not
};

// The fit of a device of width x height pixels at `scale` (1 to MAX_PICTURE_SCALE). False, with
// the line that says why in fit.tooLarge, when the picture cannot be made: a side under 1, a
// scale out of range, or more than the 2 GiB a picture holds.
bool FitPicture(int width, int height, int scale, PictureFit& fit);
