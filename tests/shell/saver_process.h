#pragma once
// The real saver program, started as Windows starts it ("tovan.scr /s") and watched from the
// test's process: its exit code, its windows, input sent to it, the screen it draws.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class SaverProcess {
public:
    // Starts the program with the switches; `program` and `folder` default to the built saver
    // and the test's current folder.
    explicit SaverProcess(const std::string& switches, const std::string& program = SAVER_PROGRAM,
                          const std::string& folder = "");
    ~SaverProcess();  // ends the process if it still runs

    bool started() const { return process_.hProcess != nullptr; }
    DWORD id() const { return process_.dwProcessId; }
    // Waits for the end; true with the exit code when it came in time.
    bool WaitForExit(DWORD timeoutMs, DWORD* code);
    bool Running() const;

private:
    PROCESS_INFORMATION process_ = {};
};

// Top-level windows of the saver's class, of any process or of one.
std::vector<HWND> SaverWindows(DWORD processId = 0);
// Waits (pumping this thread's messages) for the condition; true when it held in time.
bool WaitPumping(const std::function<bool()>& condition, DWORD timeoutMs);
// Makes a request and waits (pumping) until it has taken effect, making it again every quarter
// second: one made while the X server applies a new layout can be dropped or cut short.
bool RequestUntil(const std::function<void()>& request, const std::function<bool()>& done,
                  DWORD timeoutMs);
// Makes the window the foreground window and waits until it is.
bool BringToFront(HWND window, DWORD timeoutMs);
// Waits for the process's top-level saver window; NULL if none came.
HWND WaitForSaverWindow(const SaverProcess& saver, DWORD timeoutMs);

// Input as the user gives it, through the system's input queue.
void PressKey(WORD virtualKey);
void ClickButton(DWORD downFlag, DWORD upFlag);
void MoveMouseTo(int x, int y);

// The screen's size.
int ScreenWidth();
int ScreenHeight();
