#pragma once
// Encodes a 24-bit CDibImage as an 8-bit RGB PNG, top row first, at a picture scale: each pixel an
// s x s block (convert/pixel_format.h), the PNG s times the picture's size; 1 is the picture as it
// is. The bytes go into a sink (output_file/byte_sink.h): where they end up, and how a file is
// written whole, is output_file.h's.
#include <string>

#include "output_file/byte_sink.h"

class CDibImage;

// Returns false when there is no picture (`error` says so), when libpng failed, or when the
// sink refused a write (the sink keeps why).
bool EncodePng(const CDibImage& image, int scale, CByteSink& sink, std::string& error);
