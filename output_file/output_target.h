#pragma once
// What an --out path names once its symbolic links are followed, and so how it is written:
// - a file not there yet: made through a hidden temporary file beside it, renamed into place once
//   complete, so that a failed write leaves nothing;
// - an existing regular file that the same rename can leave what it was (one link, in a folder we
//   may write, an owner and group we can give the new file, no extended attributes such as an
//   ACL): replaced that way, the new file taking the old one's mode, owner and group;
// - any other existing regular file (a hard link, a file in a folder we may not write, a file of
//   another user or with an ACL): written in place, so that it stays the same file
//   (output_file.h keeps its old bytes until the new ones are whole);
// - something that is no regular file (a device, a named pipe, a socket): never replaced; opened
//   and written as it is, or refused, as the caller chooses;
// - a name of an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N, also at the end of
//   links): written through that descriptor, at its offset and with its flags, so that a
//   standard output opened by >> is appended to.
// A file we may not write is refused, as the shell refuses it.
#include <sys/stat.h>

#include <string>

struct OutputTarget {
    enum Kind { kNewFile, kReplace, kInPlace, kSpecial, kDescriptor };
    Kind kind = kNewFile;
    // The name to write: for a new file, a replaced one or a regular file written in place, the
    // end of the path's chain of links (the path itself when it is no link); for a special file,
    // the path as given.
    std::string name;
    int fd = -1;            // kDescriptor: the descriptor the name stands for
    struct stat file = {};  // kReplace, kInPlace, kSpecial: what the file is now
};

// Fills `target` for `path`. Returns 0, or the errno of a path that cannot be written: a folder
// (EISDIR), a loop of links (ELOOP), a part of the path that is no folder or may not be searched,
// a regular file we may not write (EACCES, EROFS), a descriptor that is not open for writing
// (EBADF).
int FindOutputTarget(const std::string& path, OutputTarget& target);

// The descriptor that `name` stands for when it is one of the kernel's names of an open
// descriptor of this process (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
// /proc/thread-self/fd/N, /proc/PID/fd/N with our own PID), or -1.
int DescriptorNamed(const std::string& name);
