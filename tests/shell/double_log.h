#pragma once
// The test doubles' record of their calls: one line per call, appended to the file that the
// environment variable names (nothing is recorded where it is unset). GetEnvironmentVariableA,
// not getenv: the C runtime's copy does not see SetEnvironmentVariableA made in the process.
#include <windows.h>

#include <cstdio>

inline void AppendDoubleLog(const char* variable, const char* line)
{
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA(variable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
    CloseHandle(file);
}
