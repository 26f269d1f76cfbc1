/*
 * Makes a uniquely named folder under /tmp, deletes it in the destructor, and reads files whole.
 * An empty Path() means that the folder could not be made, so check it before using operator/,
 * which would then give a path under the root.
 */
#pragma once
// A scratch folder with everything in it removed at the end of the test.
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "package/command.h"

class ScratchTree {
public:
    ScratchTree()
    {
        char pattern[] = "/tmp/tovan-package-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~ScratchTree()
    {
        if (!path_.empty())
            RunShell("rm -rf " + Quoted(path_));
    }
    // A copy would delete the folder while the other still uses it.
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool FileExists(const std::string& path)
{
    return std::ifstream(path).good();
}
