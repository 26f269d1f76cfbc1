// Holds a Wine session open while the tests run, until wineserver -k ends it. It uses the
// desktop (a hidden window), so Wine keeps the desktop and its explorer process up between
// tests: otherwise the desktop closes when the last program using it ends, and the next test
// starts a new explorer, which waits seconds and holds ctest's output pipe open.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CreateWindowExA(0, "STATIC", "tovan test keeper", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                    instance, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
