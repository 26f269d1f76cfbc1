#pragma once
// CMonoImage: a plane of one bit per pixel that owns a zero-filled byte buffer from the C heap.
// CDibImage builds its colour rows on top of it.
#include <cstdint>

class CMonoImage {
public:
    CMonoImage();
    ~CMonoImage();
    CMonoImage(const CMonoImage&) = delete;
    CMonoImage& operator=(const CMonoImage&) = delete;

    // 1 on success, 0 on failure. A width or height below 1 changes nothing; a failed
    // allocation leaves the plane without storage.
    std::int32_t Create(std::int32_t width, std::int32_t height);
    // Releases the buffer; harmless when there is none.
    void Destroy();

    std::uint8_t* GetBits() const { return bits; }
    std::int32_t GetPlaneWidth() const { return planeWidth; }
    std::int32_t GetPlaneHeight() const { return planeHeight; }
    std::int32_t GetPlaneStride() const { return planeStride; }

protected:
    std::int32_t planeWidth;
    std::int32_t planeHeight;
    std::int32_t planeStride;  // (planeWidth + 7) / 8: whole bytes, no further alignment
    std::uint8_t* bits;        // planeHeight * planeStride bytes, or null
};
