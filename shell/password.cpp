#include "shell/password.h"

#include <cstdint>
#include <cstring>

#include "shell/messages.h"
#include "shell/saver_globals.h"
#include "shell/system_module.h"

namespace {

typedef BOOL(WINAPI* VerifyScreenSavePwdProc)(HWND);
typedef DWORD(WINAPI* PwdChangePasswordProc)(LPCSTR, HWND, DWORD, LPVOID);

// The FARPROC of GetProcAddress, as the function type the module exports.
template <typename Proc>
Proc AsProc(FARPROC address)
{
    Proc proc;
    static_assert(sizeof proc == sizeof address, "function pointers of one size");
    std::memcpy(&proc, &address, sizeof proc);
    return proc;
}

// Owned by no window, yet topmost: a plain box would open beneath the topmost saver, out of sight,
// while the saver refuses every close. MB_SYSTEMMODAL too: with no owner it only adds the topmost
// style as MB_TOPMOST does, and Wine gives a box that style for MB_SYSTEMMODAL alone.
void ShowNoPasswordCheck()
{
    MessageBoxW(nullptr, TEXT_NO_PASSWORD_CHECK, CAPTION_NO_PASSWORD_CHECK,
                MB_OK | MB_TOPMOST | MB_SYSTEMMODAL);
}

// Whether the registry flag "ScreenSaveUsePassword" asks for a password. 0: no; 1: yes;
// -1: the key can be neither opened nor created.
int ReadPasswordFlag()
{
    HKEY key = nullptr;
    char noClass[] = "";
    // RegCreateKeyEx, not RegOpenKeyEx: a missing key is created, as the system's savers do.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, noClass,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return -1;
    // The type is not asked for: a REG_SZ "0" has nonzero bytes and so counts as a password in
    // use. Data longer than the 4 bytes fails the read and counts as no password.
    std::uint32_t flag = 0;
    DWORD size = sizeof flag;
    const LONG read = RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&flag), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return 0;
    return flag != 0 ? 1 : 0;
}

// The check itself, with g_passwordDepth already taken. The message box is shown while the
// depth is still held, so close requests that arrive while it is open are refused.
int CheckPassword(HWND hwnd)
{
    const int flag = ReadPasswordFlag();
    if (flag < 0) {
        ShowNoPasswordCheck();
        return 1;
    }
    if (flag == 0)
        return 0;

    HMODULE module = LoadSystemModule("PASSWORD.CPL");
    if (module == nullptr) {
        ShowNoPasswordCheck();
        return 1;
    }
    const VerifyScreenSavePwdProc verify =
        AsProc<VerifyScreenSavePwdProc>(GetProcAddress(module, "VerifyScreenSavePwd"));
    if (verify == nullptr) {
        ShowNoPasswordCheck();
        FreeLibrary(module);
        return 1;
    }
    const BOOL verified = verify(hwnd);
    FreeLibrary(module);
    return verified ? 0 : 1;
}

}  // namespace

bool IsWindows9xFamily()
{
    return (GetVersion() & 0x80000000u) != 0;
}

int VerifySaverPassword(HWND hwnd)
{
    if (!IsWindows9xFamily())
        return 0;
    ++g_passwordDepth;
    if (g_passwordDepth != 1) {
        --g_passwordDepth;
        return 1;
    }
    const int result = CheckPassword(hwnd);
    --g_passwordDepth;
    return result;
}

void ChangeSaverPassword()
{
    if (!IsWindows9xFamily())
        return;
    HMODULE module = LoadSystemModule("MPR.DLL");
    if (module == nullptr) {
        MessageBoxW(nullptr, TEXT_NO_MPR, CAPTION_NO_MPR, MB_OK);
        return;
    }
    const PwdChangePasswordProc change =
        AsProc<PwdChangePasswordProc>(GetProcAddress(module, "PwdChangePasswordA"));
    if (change != nullptr)
        change("SCRSAVE", g_hwndParent, 0, nullptr);
    FreeLibrary(module);
}
