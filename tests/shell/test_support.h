#pragma once
// Helpers of the Windows tests: polling with a time limit, files, the registry flag, environment
// variables and message boxes, each put back as it was when its scope ends.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_files.h"  // ReadWholeFile

// Polls the condition every 10 ms until it holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

std::string SystemDirectory();
// A fresh path in the temporary folder; the file does not exist.
std::string TempFilePath(const char* stem);
std::vector<std::string> ReadLines(const std::string& path);
std::string FolderOf(const std::string& path);

// A file copied to a place for the life of the scope; what was there before comes back after.
class ScopedFileCopy {
public:
    ScopedFileCopy(const std::string& source, const std::string& target);
    ~ScopedFileCopy();
    bool ok() const { return copied_; }

private:
    std::string target_;
    std::string backup_;
    bool copied_ = false;
};

// Where the saver loads PASSWORD.CPL from: the system folder.
std::string SystemCpl();

// For the scope, the system folder holds the PASSWORD.CPL double that refuses every password
// (`present`), or no PASSWORD.CPL at all: the two ways the 9x family's check refuses a close.
class ScopedRefusingCpl {
public:
    explicit ScopedRefusingCpl(bool present);
    bool ok() const { return copy_ == nullptr || copy_->ok(); }

private:
    std::unique_ptr<ScopedFileCopy> copy_;
};

// The password flag "ScreenSaveUsePassword" of HKCU\Control Panel\desktop, for the scope. The
// value is deleted again afterwards (the tests' prefix starts without it).
class ScopedPasswordFlag {
public:
    ScopedPasswordFlag();  // absent
    ScopedPasswordFlag(DWORD type, const void* data, DWORD size);
    ~ScopedPasswordFlag();
};

// HKEY_CURRENT_USER of this process stands for a new, empty key for the scope
// (RegOverridePredefKey), so that a test sees which keys a call creates there. The key is deleted
// with all it holds afterwards.
class ScopedEmptyUserKey {
public:
    ScopedEmptyUserKey();
    ~ScopedEmptyUserKey();
    bool ok() const { return key_ != nullptr; }
    // Whether the key now holds the subkey (a path below it).
    bool Holds(const char* subkey) const;

private:
    std::string path_;
    HKEY key_ = nullptr;
};

// An environment variable of this process (and so of the programs it starts), for the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();

private:
    std::string name_;
    std::string old_;
    bool had_;
};

// The top-level dialog boxes ("#32770") with this caption, of any process.
std::vector<HWND> FindDialogs(const wchar_t* caption);
// The text of a message box, as its static control (id 0xFFFF) holds it.
std::wstring MessageBoxText(HWND box);
// Waits for a visible dialog with the caption; NULL if none came.
HWND WaitForDialog(const wchar_t* caption, DWORD timeoutMs);
// Presses a button of a dialog until it has gone; false if it stayed.
bool PressDialogButton(HWND box, int button, DWORD timeoutMs);
// Waits for a message box with the caption, reads its text, presses the button; "" if none came.
std::wstring AnswerMessageBox(const wchar_t* caption, int button, DWORD timeoutMs);

// Acts on a dialog from inside the modal loop of this thread, the one that shows it: a thread
// timer, which that loop dispatches, looks for the visible dialog with the caption and hands it to
// the action, every tick while it is there. (No second thread: under Wine a thread that starts
// using windows while another opens its first message box can deadlock with it.)
class DialogWatch {
public:
    DialogWatch(const wchar_t* caption, std::function<void(HWND)> action);
    ~DialogWatch();
    int times() const { return times_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    std::wstring caption_;
    std::function<void(HWND)> action_;
    UINT_PTR timer_;
    int times_ = 0;
};
// An action for DialogWatch: keep the box's text and press the button.
std::function<void(HWND)> ReadAndPress(std::wstring* text, int button);

// The cursor's display count of this thread, left as it was.
int CursorDisplayCount();

// The FNV-1a fingerprint of tests/frame_hash.h over a rectangle of a device context, read back
// with BitBlt: the same number HashImage gives for a CDibImage holding those pixels.
unsigned long long HashOfDeviceContext(HDC dc, int x, int y, int width, int height);

// Moves the cursor and waits until the system reports it there (under Wine the move reaches
// the X server, and comes back, a moment later). False if it never got there.
bool PlaceCursor(int x, int y);
