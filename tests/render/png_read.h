#pragma once
// Reads an 8-bit RGB PNG back for the tests, and hashes it like frame_hash.h hashes an image.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame_hash.h"

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
    bool ok = false;
};

inline RgbPicture ReadPng(const std::string& path)
{
    RgbPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    // Only plain 8-bit RGB is what the renderer promises.
    const bool rgb8 = image.format == PNG_FORMAT_RGB;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    picture.ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) && rgb8;
    return picture;
}

inline std::uint64_t HashPicture(const RgbPicture& picture)
{
    std::uint64_t hash = kHashStart;
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        hash = HashRgb(hash, picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]);
    return hash;
}
