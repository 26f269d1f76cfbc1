#pragma once
// A scratch folder, removed with everything below it at the end of the test, and a listing of
// what it, or any folder, holds.
#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <set>
#include <string>

// Every entry of `folder` but . and .., hidden ones included; none where it cannot be read.
inline std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/tovan-test-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir()
    {
        // Depth first, links not followed: each entry goes before the folder that holds it.
        if (!path_.empty())
            nftw(path_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); },
                 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Every entry but . and .., hidden ones included (a left-over temporary file must show).
    std::set<std::string> Files() const { return FilesIn(path_); }

private:
    std::string path_;
};
