/*
 * Draws every memory id from one counter, raised before use, so ids start at 1.
 */
#include "image/row_target.h"

namespace {
std::uint64_t g_lastMemoryId = 0;
}

CRowTarget::CRowTarget() : memoryId(++g_lastMemoryId) {}

CRowTarget::CRowTarget(const CRowTarget&) : memoryId(++g_lastMemoryId) {}

CRowTarget& CRowTarget::operator=(const CRowTarget&)
{
    // The source's id is never taken over.
    memoryId = ++g_lastMemoryId;
    return *this;
}

CRowTarget::~CRowTarget() = default;

void CRowTarget::NewMemory()
{
    memoryId = ++g_lastMemoryId;
}
