// A stand-in for the system's MPR.DLL: records the arguments of each call as
// "<provider> <hwnd> <third> <fourth>" in the file TOVAN_MPR_LOG names.
#include <windows.h>

#include <cstdio>

#include "double_log.h"

extern "C" __declspec(dllexport) DWORD WINAPI PwdChangePasswordA(LPCSTR provider, HWND hwnd, DWORD third, LPVOID fourth)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s %lld %lu %lld\n", provider ? provider : "(null)",
                  static_cast<long long>(reinterpret_cast<INT_PTR>(hwnd)),
                  static_cast<unsigned long>(third),
                  static_cast<long long>(reinterpret_cast<INT_PTR>(fourth)));
    AppendDoubleLog("TOVAN_MPR_LOG", line);
    return 0;
}
