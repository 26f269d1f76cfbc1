#pragma once
// CRowTarget: memory a frontend presents (an X shared image, a wl_shm buffer, a canvas's RGBA, a
// 24-bit bottom-up picture), written by the row renderer one picture row at a time in the
// target's own layout and at its picture scale. The renderer sums each changed row of the frame
// in a small row buffer of blue, green, red bytes and hands the runs of changed pixels to the
// target, which writes each of them once, as the device pixels that show it.
#include <cstdint>

class CRowTarget {
public:
    CRowTarget();
    virtual ~CRowTarget();
    // A copy is memory of its own to the renderer: its first draw is whole.
    CRowTarget(const CRowTarget&);
    CRowTarget& operator=(const CRowTarget&);

    // Picture pixels left..right - 1 of picture row y (0 <= left < right <= the drawn width, 0 <=
    // y < the drawn height), from `bgr`: the row's pixel 0, three bytes a pixel in the order blue,
    // green, red, readable up to the drawn width and 16 bytes more. A target clips what falls
    // outside its own device extent.
    virtual void WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left,
                          std::int32_t right) = 0;
    // After the last row of a draw: whatever makes its writes visible to the next reader (a fence
    // of streamed stores).
    virtual void EndRows() {}

    // Names the memory the target writes: a new value whenever the frontend binds it to new
    // memory (or to memory written by anything but the draws), so that the next draw writes the
    // whole picture instead of the changed blocks. No two bindings in a run share a value.
    std::uint64_t GetMemoryId() const { return memoryId; }

protected:
    // Called by a target when its memory is new.
    void NewMemory();

private:
    std::uint64_t memoryId;
};
