// The saver's entry point: guard, command line, one of four courses, message loop.
#include <windows.h>
#include <commctrl.h>

#include "shell/command_line.h"
#include "shell/messages.h"
#include "shell/password.h"
#include "shell/saver_globals.h"
#include "shell/saver_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    g_hInstance = instance;
    // A running full-screen saver ends every new start, whatever its switch. The preview is a
    // child window, which this does not find.
    if (FindWindowA(SAVER_CLASS_NAME, nullptr) != nullptr)
        return 0;
    if (ParseCommandLine(commandLine, &g_hwndParent, &g_saverMode) != 0)
        return 0;

    switch (g_saverMode) {
    case ModeConfigure:
        // There is nothing to configure.
        InitCommonControls();
        return 0;
    case ModeChangePassword:
        ChangeSaverPassword();
        return 0;
    case ModePreview:
    case ModeSaver:
        if (CreateSaverWindow(g_saverMode == ModePreview) != 0) {
            MessageBoxW(nullptr, TEXT_NO_WINDOW, CAPTION_NO_WINDOW, MB_SETFOREGROUND);
            return 0;
        }
        break;
    default:
        return 0;
    }

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
