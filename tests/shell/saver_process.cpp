/*
 * Runs the saver as a child process and drives it from outside, through window lookups and
 * injected input. The timed polls go through WaitPumping, which keeps the test thread's own
 * windows answering meanwhile. Injected keys and clicks name no target window, so a caller first
 * waits for the saver's window and, for keys, until it is in front.
 */
#include "saver_process.h"

#include "test_support.h"

SaverProcess::SaverProcess(const std::string& switches, const std::string& program,
                           const std::string& folder)
{
    // The command line as the control panel passes it: the program, then the switches.
    std::string commandLine = "\"" + program + "\"";
    if (!switches.empty())
        commandLine += " " + switches;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // After a failed start both handles are null, which the other methods take as "not running".
    // An empty folder lets the child inherit the test's current folder.
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process_))
        process_ = PROCESS_INFORMATION();
}

SaverProcess::~SaverProcess()
{
    if (process_.hProcess == nullptr)
        return;
    if (Running()) {
        TerminateProcess(process_.hProcess, 99);
        // TerminateProcess only begins the ending; the wait keeps a dying saver's window out of
        // the next test.
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool SaverProcess::WaitForExit(DWORD timeoutMs, DWORD* code)
{
    if (process_.hProcess == nullptr)
        return false;
    // On a timeout *code stays untouched.
    if (!WaitPumping([&] { return !Running(); }, timeoutMs))
        return false;
    GetExitCodeProcess(process_.hProcess, code);
    return true;
}

bool SaverProcess::Running() const
{
    // A zero timeout only polls: the handle is signalled once the process has ended.
    return process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

std::vector<HWND> SaverWindows(DWORD processId)
{
    std::vector<HWND> windows;
    // Each search resumes behind the window found last. A processId of 0 accepts the windows of
    // every process.
    for (HWND w = FindWindowExA(nullptr, nullptr, "TOVAN.qzv", nullptr); w != nullptr;
         w = FindWindowExA(nullptr, w, "TOVAN.qzv", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (processId == 0 || owner == processId)
            windows.push_back(w);
    }
    return windows;
}

bool WaitPumping(const std::function<bool()>& condition, DWORD timeoutMs)
{
    return WaitUntil([&] {
        MSG message;
        // The queue is emptied before each check, so the condition sees the state those messages
        // left.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return condition();
    }, timeoutMs);
}

bool RequestUntil(const std::function<void()>& request, const std::function<bool()>& done,
                  DWORD timeoutMs)
{
    bool made = false;
    DWORD madeAt = 0;
    return WaitPumping([&] {
        // The first pass requests at once, even if done() already holds; later ones wait 250 ms.
        // The unsigned difference survives a wrap of the tick count.
        if (!made || GetTickCount() - madeAt >= 250) {
            request();
            made = true;
            madeAt = GetTickCount();
        }
        return done();
    }, timeoutMs);
}

bool BringToFront(HWND window, DWORD timeoutMs)
{
    return RequestUntil([&] { SetForegroundWindow(window); },
                        [&] { return GetForegroundWindow() == window; }, timeoutMs);
}

HWND WaitForSaverWindow(const SaverProcess& saver, DWORD timeoutMs)
{
    HWND found = nullptr;
    WaitPumping([&] {
        const std::vector<HWND> windows = SaverWindows(saver.id());
        // Visible: the window exists a moment before creation has shown it.
        found = windows.empty() || !IsWindowVisible(windows.front()) ? nullptr : windows.front();
        // A saver that has ended stops the wait early, with null as the result.
        return found != nullptr || !saver.Running();
    }, timeoutMs);
    return found;
}

void PressKey(WORD virtualKey)
{
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = virtualKey;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

void ClickButton(DWORD downFlag, DWORD upFlag)
{
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = downFlag;
    input[1].mi.dwFlags = upFlag;
    SendInput(2, input, sizeof(INPUT));
}

void MoveMouseTo(int x, int y)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Adding half the width rounds to the nearest unit: at 800 pixels, x = 5 gives 410, which
    // scales back to 5.005; a truncated 409 would give 4.993, the pixel before.
    input.mi.dx = (x * 65536 + ScreenWidth() / 2) / ScreenWidth();
    input.mi.dy = (y * 65536 + ScreenHeight() / 2) / ScreenHeight();
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(INPUT));
}

int ScreenWidth()
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int ScreenHeight()
{
    return GetSystemMetrics(SM_CYSCREEN);
}
