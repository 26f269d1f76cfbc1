#pragma once
// Writes a file whole or not at all, for tovan-render's pictures and tovan-add-to-xscreensaver's
// settings file. What the path names (output_target.h) says how:
// - a new file, or an existing one a rename leaves what it was: the content goes into a hidden
//   temporary file beside it, renamed over the name once complete (taking the old file's owner,
//   group and mode first); a stop signal meanwhile removes the temporary file
//   (interrupt_cleanup.h);
// - an existing regular file a rename would change (a second hard link, an ACL or another
//   extended attribute, another user's file, a folder we may not write, a mount point): the
//   content goes into an unnamed temporary file first; only once it is whole is the space for it
//   reserved in the file and the content copied in, the stop signals held meanwhile. The old bytes
//   stay until then, and a failure while copying puts them back: the file is its old self or its
//   new one, the same file (inode, links, owner, attributes) either way;
// - a device, a named pipe, a socket, or a name of an open descriptor: written as it is, as a
//   stream, or refused, as the caller's rules say. It is never replaced.
#include <functional>
#include <string>

#include "output_file/byte_sink.h"

// Writes the whole content into the sink; false when it failed (a write of the sink's, or the
// encoder's own error). It may be called again for a second try (a mount point found only by
// the rename), and must then give the same bytes.
using ContentWriter = std::function<bool(CByteSink&)>;

struct OutputFileRules {
    // A device, pipe, socket or open descriptor named by the path: written as a stream (true), or
    // refused, untouched, with an error naming what it is (false).
    bool streamsAllowed = true;
    // The new bytes on the disk (fsync) before the name or the old bytes are given up: for a file
    // whose loss a crash must not bring, such as a settings file.
    bool sync = false;
};

// Writes `path` as above. Returns false with one line in `error`: "cannot write 'PATH': why".
bool WriteOutputFile(const std::string& path, const OutputFileRules& rules, const ContentWriter& write,
                     std::string& error);

// Whether WriteOutputFile can write `path`, without opening it (a pipe's open waits for its
// reader, a device's may do something): a new file's folder exists, may be written and takes the
// temporary file's name; an existing file may be written; a descriptor is open for writing.
// Checked before a long run so that a wrong path is found at once; the error is the one
// WriteOutputFile would give.
bool CanWriteOutputFile(const std::string& path, const OutputFileRules& rules, std::string& error);

// Writes the content to the open descriptor `fd` as it is (standard output for tovan-render's
// --out -). Returns 0, or the errno of the failed write (EIO where the writer failed on its own).
int WriteToDescriptor(int fd, const ContentWriter& write);
