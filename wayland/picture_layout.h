#pragma once
// One picture across the outputs, as the Windows saver spans its virtual screen: the outputs'
// layout (their logical rectangles, as xdg-output gives them), the picture's (0, 0) at the
// layout's top-left, each output showing its own rectangle of it.
//
// The picture has `factor` pixels per logical pixel on every output, and each output's buffer is
// its rectangle of the picture with wl_surface buffer scale `factor`; the compositor then shows
// each picture pixel as (output scale / factor) squared device pixels. So -scale auto (a factor
// of 1) gives one picture in the layout's logical pixels that each output enlarges by its own
// scale, whatever the scales are; -scale N needs the same factor (output scale / N, a whole
// number) on every output, since one picture has one size of pixel.
#include <string>

struct OutputGeometry {
    int x = 0, y = 0;           // logical position in the layout
    int width = 0, height = 0;  // logical size
    int scale = 1;              // wl_output's integer scale
};

struct PictureLayout {
    int factor = 1;          // picture pixels per logical pixel, the buffers' scale
    int left = 0, top = 0;   // the layout's top-left, logical
    int width = 0, height = 0;  // the layout in picture pixels
};

// An output's rectangle in picture pixels.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The layout of `count` outputs at picture scale `scale` (0: auto). Returns false with one line
// in `error` when the scale cannot be shown exactly or the layout is too large.
bool LayOutPicture(const OutputGeometry* outputs, int count, int scale, PictureLayout& layout,
                   std::string& error);

// The factor alone, for a window on these outputs (the first of them when there are none).
bool PictureFactor(const OutputGeometry* outputs, int count, int scale, int& factor,
                   std::string& error);

PictureRect OutputPictureRect(const OutputGeometry& output, const PictureLayout& layout);
