#pragma once
// Where an encoder puts the bytes of a file it makes: the encoder knows its format, the sink where
// the bytes go (output_file.h's files and descriptors, or a string in a test).
#include <cstddef>

class CByteSink {
public:
    // Takes `size` bytes; false once a write has failed (the reason is the sink's to keep).
    virtual bool Write(const void* data, std::size_t size) = 0;

protected:
    ~CByteSink() = default;
};
