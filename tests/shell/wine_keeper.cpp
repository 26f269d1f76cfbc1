// Holds a Wine session open while the tests run: a GUI program with no window that waits until
// wineserver -k ends it. While it lives, Wine's background processes stay up, so each test
// starts in a fraction of a second.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    for (;;)
        Sleep(INFINITE);
}
