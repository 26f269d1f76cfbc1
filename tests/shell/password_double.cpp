// A stand-in for the system's PASSWORD.CPL. Each call is recorded as
// "<identity> <hwnd>" in the file TOVAN_PASSWORD_LOG names. The answer comes from
// TOVAN_PASSWORD_ANSWER ("1" verified, anything else refused), unless TOVAN_PASSWORD_DIALOG is
// set: then a modal box captioned "Password double" stands for the system's dialog, and OK
// verifies, Cancel refuses. A build planted where the saver must not look answers 1 always.
#include <windows.h>

#include <cstdio>

#include "double_log.h"

extern "C" __declspec(dllexport) BOOL WINAPI VerifyScreenSavePwd(HWND hwnd)
{
    char line[128];
    std::snprintf(line, sizeof line, "%s %lld\n", PASSWORD_DOUBLE_IDENTITY,
                  static_cast<long long>(reinterpret_cast<INT_PTR>(hwnd)));
    AppendDoubleLog("TOVAN_PASSWORD_LOG", line);

    if (lstrcmpA(PASSWORD_DOUBLE_IDENTITY, "planted") == 0)
        return TRUE;
    char value[8] = "";
    if (GetEnvironmentVariableA("TOVAN_PASSWORD_DIALOG", value, sizeof value) != 0)
        return MessageBoxW(nullptr, L"Verify?", L"Password double", MB_OKCANCEL) == IDOK;
    GetEnvironmentVariableA("TOVAN_PASSWORD_ANSWER", value, sizeof value);
    return lstrcmpA(value, "1") == 0;
}
