#pragma once
// One picture across the outputs, as the Windows saver spans its virtual screen: the outputs'
// layout (their logical rectangles, as xdg-output gives them), the picture's (0, 0) at the
// layout's top-left, each output showing its own part of it in its own device pixels.
//
// Each output draws every picture pixel as a block of `block` x `block` of its device pixels,
// with convert/'s scaled conversion, so that nothing is left for the compositor to scale. An
// output's factor is its device pixels per logical pixel: the integer scale, or the fraction
// sway's `scale 1.5` gives (read from the sizes, which are rounded: 1366 / 910 is taken for 3/2).
// -scale auto gives each output the block its own factor rounds to (PictureScaleForFactor: 2 for
// scale 2, 1 for 1.5), and where those disagree (a scale-1.5 output beside a scale-1 one) the
// largest common number of picture pixels per logical pixel that keeps every block whole (there:
// 2 x 2 blocks on the scale-1 output, 3 x 3 on the other), so that the picture runs on from one
// output to the next without a seam, as long as no block is more than 3 times the output's own.
// Where no such number exists (scales 1 and 1.25 would need 4 x 4 and 5 x 5 blocks), and with
// -scale N on outputs of different factors, each output draws whole blocks of its own (N, or at
// least its own scale's) and the picture is laid out at the smallest number of picture pixels per
// logical pixel those give: each output's part begins at its place in the layout, and an output
// of a finer rate shows a little more than its share, overlapping its neighbour's part, so that
// every output is covered and none is refused.
#include <string>
#include <vector>

struct OutputGeometry {
    int x = 0, y = 0;           // logical position in the layout
    int width = 0, height = 0;  // logical size
    int scale = 1;              // wl_output's integer scale
    // Its device pixels (the current mode, turned as the logical size is); 0 when unknown, or
    // when they cannot be met one to one (no wp_viewporter): then width x height times the scale.
    int deviceWidth = 0, deviceHeight = 0;
};

// An output's rectangle of device pixels in a space where device pixel (X, Y) shows picture
// pixel (X / block, Y / block), which is what ConvertScaledRect takes.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct OutputPlacement {
    PictureRect device;
    int block = 1;        // device pixels a picture pixel takes, across and down
    int bufferScale = 1;  // wl_surface.set_buffer_scale
    // A fractional factor: the buffer (of device pixels) meets the output's pixels one to one
    // through wp_viewport.set_destination(logical width, logical height) at buffer scale 1.
    bool viewport = false;
    int logicalWidth = 0, logicalHeight = 0;
};

struct PictureLayout {
    int width = 0, height = 0;             // the picture's extent
    std::vector<OutputPlacement> outputs;  // one for each output, in their order
};

// The layout of `count` outputs at picture scale `scale` (0: auto). Returns false with one line
// in `error` only when the layout is too large.
bool LayOutPicture(const OutputGeometry* outputs, int count, int scale, PictureLayout& layout,
                   std::string& error);

// A window of width x height logical pixels on an output of integer scale `outputScale`: its
// buffer of device pixels at that buffer scale, blocks of `scale` (0: auto, the output's scale
// rounded), and the picture's extent.
bool PlaceWindow(int width, int height, int outputScale, int scale, OutputPlacement& placement,
                 int& pictureWidth, int& pictureHeight, std::string& error);
