#pragma once
// Asks the kernel to back a large buffer with 2 MB pages where it can. A tick reads and writes a
// few hundred bytes in each of the frame's rows, one or two 4 KB pages a row: some 2,000 pages a
// tick, more than the TLB holds, so every row costs a page walk (a long one in a virtual machine).
// Huge pages cut the walks to a handful.
#include <cstddef>

// Only the 2 MB-aligned part of the buffer can change; the rest, and a kernel that declines,
// leave the buffer as it was. Its contents never change.
void PreferHugePages(void* buffer, std::size_t bytes);

class CDibImage;

// The same for a picture's storage: the frame, made anew at a start and a resize.
void PreferHugePages(const CDibImage& picture);
