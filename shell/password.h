#pragma once
// The screen-saver password of the Windows 9x family: the system keeps it and shows its dialogs;
// the saver reads one registry flag and calls the system's password modules.
#include <windows.h>

// Asks PASSWORD.CPL to verify the password where the registry flag says one is in use.
// 0: the saver may close; 1: it must go on running. A call made while another one waits for the
// user (from that dialog's message loop) is refused at once with 1.
int VerifySaverPassword(HWND hwnd);

// Change-password mode: MPR.DLL's PwdChangePasswordA("SCRSAVE", g_hwndParent, 0, 0).
void ChangeSaverPassword();

// Loads a module of the system directory by its full path, never through the DLL search path,
// which includes the program's folder and the current folder, where a planted PASSWORD.CPL could
// unlock the saver or run code in the user's session. NULL when it cannot be loaded.
HMODULE LoadSystemModule(const char* fileName);
