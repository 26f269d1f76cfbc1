#pragma once
// The screen-saver password of the Windows 9x family: the system keeps it and shows its dialogs;
// the saver reads one registry flag and calls the system's password modules. The NT family has
// no such password (it locks the session itself, and has no PASSWORD.CPL), so there the saver
// neither reads the flag nor asks.
#include <windows.h>

// Whether this Windows is of the 9x family: GetVersion's high bit, as the system's own
// screen-saver library decides it.
bool IsWindows9xFamily();

// On the 9x family, asks PASSWORD.CPL to verify the password where the registry flag says one is
// in use. 0: the saver may close; 1: it must go on running. A call made while another one waits
// for the user (from that dialog's message loop) is refused at once with 1. On the NT family
// always 0, with nothing read or loaded.
int VerifySaverPassword(HWND hwnd);

// Change-password mode, on the 9x family: MPR.DLL's PwdChangePasswordA("SCRSAVE", g_hwndParent,
// 0, 0). On the NT family nothing: there is no such password to change.
void ChangeSaverPassword();

