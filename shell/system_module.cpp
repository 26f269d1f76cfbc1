/*
 * Joins the system directory and a file name, then loads that path.
 */
#include "shell/system_module.h"

#include <cstring>

HMODULE LoadSystemModule(const char* fileName)
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    // The 1 is the backslash; >= keeps a byte for the terminator.
    if (length == 0 || length + 1 + std::strlen(fileName) >= MAX_PATH)
        return nullptr;
    std::strcat(path, "\\");
    std::strcat(path, fileName);
    return LoadLibraryA(path);
}
