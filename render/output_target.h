#pragma once
// What an --out path names once its symbolic links are followed: a regular file (or none yet),
// which the picture replaces by a rename in that file's own folder, or something else (a device,
// a named pipe, a socket), which is opened and written in place as any program writing to it
// would, and is never replaced.
#include <string>

struct OutputTarget {
    bool inPlace = false;
    // The name to write: for a file to replace, the end of the path's chain of links (the path
    // itself when it is no link); for a write in place, the path as given.
    std::string name;
};

// Fills `target` for `path`. Returns 0, or the errno of a path that cannot be written: a folder
// (EISDIR), a loop of links (ELOOP), a part of the path that is no folder or may not be searched.
int FindOutputTarget(const std::string& path, OutputTarget& target);
