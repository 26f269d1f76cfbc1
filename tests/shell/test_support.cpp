/*
 * Polls for conditions, swaps files, registry values and environment variables for the life of a
 * scope, drives dialog boxes and fingerprints screen pixels. The scope classes change the system
 * in their constructors and keep what their destructors need to undo it. The dialog helpers build
 * on one another: a search by caption feeds a polling wait, and pressing a button is itself a wait
 * for the window to vanish. A dialog on the caller's own thread is handled through a timer
 * instead, since that thread is busy in the modal loop.
 */
#include "test_support.h"

#include <cstdint>

#include <cstdio>
#include <sstream>
#include <utility>

#include "frame_hash.h"
#include "spiral/spiral_draw.h"

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Tested before the clock, so even a timeout of 0 checks the condition once.
        if (condition())
            return true;
        // Unsigned subtraction survives the tick counter's wrap: start 0xFFFFFFF0 and now 0x10
        // give 0x20, 32 ms.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
}

std::string SystemDirectory()
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path, length);
}

std::string SystemCpl()
{
    return SystemDirectory() + "\\PASSWORD.CPL";
}

ScopedRefusingCpl::ScopedRefusingCpl(bool present)
{
    // Without a copy, copy_ stays null, which ok() counts as success.
    if (present)
        copy_.reset(new ScopedFileCopy(PASSWORD_DOUBLE_SYSTEM, SystemCpl()));
    else
        DeleteFileA(SystemCpl().c_str());
}

std::string TempFilePath(const char* stem)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    static unsigned counter = 0;
    char name[MAX_PATH];
    // The process id separates concurrent test programs and the counter separates calls within
    // one. GetTempPathA ends the folder with a backslash, so none is added.
    std::snprintf(name, sizeof name, "%s%s-%lu-%u.txt", folder, stem, GetCurrentProcessId(),
                  ++counter);
    // An earlier process with the same id may have left this file behind.
    DeleteFileA(name);
    return name;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string FolderOf(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

ScopedFileCopy::ScopedFileCopy(const std::string& source, const std::string& target)
    : target_(target)
{
    // The old file is moved aside, and a non-empty backup_ later tells the destructor that there
    // is something to bring back.
    if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        backup_ = target + ".tovan-backup";
        MoveFileExA(target.c_str(), backup_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    copied_ = CopyFileA(source.c_str(), target.c_str(), FALSE) != 0;
}

ScopedFileCopy::~ScopedFileCopy()
{
    DeleteFileA(target_.c_str());
    if (!backup_.empty())
        MoveFileExA(backup_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING);
}

namespace {

const char* const kDesktopKey = "Control Panel\\desktop";
const char* const kFlagName = "ScreenSaveUsePassword";

void DeleteFlag()
{
    // Opening rather than creating leaves a missing key missing; a missing value is already the
    // wanted state.
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, kFlagName);
        RegCloseKey(key);
    }
}

}  // namespace

ScopedPasswordFlag::ScopedPasswordFlag()
{
    DeleteFlag();
}

ScopedPasswordFlag::ScopedPasswordFlag(DWORD type, const void* data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, kFlagName, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
}

ScopedPasswordFlag::~ScopedPasswordFlag()
{
    DeleteFlag();
}

ScopedEmptyUserKey::ScopedEmptyUserKey()
    : path_("Software\\tovan-tests\\user-" + std::to_string(GetCurrentProcessId()))
{
    // Clears what an earlier process with the same id may have left, so the key starts empty.
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr) != ERROR_SUCCESS) {
        key_ = nullptr;
        return;
    }
    // From here on, HKEY_CURRENT_USER paths in this process resolve below key_. If that fails,
    // key_ becomes null, so ok() is false and the destructor does nothing.
    if (RegOverridePredefKey(HKEY_CURRENT_USER, key_) != ERROR_SUCCESS) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

ScopedEmptyUserKey::~ScopedEmptyUserKey()
{
    if (key_ == nullptr)
        return;
    // The override must end first: path_ is relative to the real HKEY_CURRENT_USER, and the
    // deletions below would otherwise search inside the substitute key.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\tovan-tests");  // only once it is empty
}

bool ScopedEmptyUserKey::Holds(const char* subkey) const
{
    HKEY found;
    if (RegOpenKeyExA(key_, subkey, 0, KEY_READ, &found) != ERROR_SUCCESS)
        return false;
    RegCloseKey(found);
    return true;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name)
{
    char old[4096];
    const DWORD length = GetEnvironmentVariableA(name, old, sizeof old);
    // A length of 0 means no value was read; one of 4096 or more is the size needed, with the
    // buffer not filled.
    had_ = length != 0 && length < sizeof old;
    if (had_)
        old_ = old;
    SetEnvironmentVariableA(name, value.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    // A null value removes the variable.
    SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr);
}

std::vector<HWND> FindDialogs(const wchar_t* caption)
{
    // By class alone, then the caption as the window manager keeps it: FindWindow with a caption
    // sends WM_GETTEXT to windows of this process, which can wait on a thread that is still
    // creating the box.
    std::vector<HWND> boxes;
    // Passing the previous box makes the search continue after it; null starts at the first
    // window.
    for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box != nullptr;
         box = FindWindowExW(nullptr, box, L"#32770", nullptr)) {
        wchar_t text[256] = L"";
        InternalGetWindowText(box, text, 256);
        if (lstrcmpW(text, caption) == 0)
            boxes.push_back(box);
    }
    return boxes;
}

std::wstring MessageBoxText(HWND box)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    return text;
}

HWND WaitForDialog(const wchar_t* caption, DWORD timeoutMs)
{
    HWND box = nullptr;
    // The box's visibility comes a moment after the box exists, and a button pressed before
    // the box is shown is lost.
    WaitUntil([&] {
        // Reset on each poll, so a box seen earlier but gone now is not returned.
        box = nullptr;
        for (HWND found : FindDialogs(caption))
            if (IsWindowVisible(found))
                box = found;
        return box != nullptr;
    }, timeoutMs);
    return box;
}

bool PressDialogButton(HWND box, int button, DWORD timeoutMs)
{
    // Presses again after each 200 ms in which the box survives, in case a press was lost. The
    // outer limit is checked only between rounds, so the call can overrun it by about one round.
    return WaitUntil([&] {
        PostMessageW(box, WM_COMMAND, button, 0);
        return WaitUntil([&] { return !IsWindow(box); }, 200);
    }, timeoutMs);
}

std::wstring AnswerMessageBox(const wchar_t* caption, int button, DWORD timeoutMs)
{
    HWND box = WaitForDialog(caption, timeoutMs);
    if (box == nullptr)
        return L"";
    std::wstring text;
    // The text may still be empty when the box appears. After 2 seconds the button is pressed
    // anyway, so the box does not stay open.
    WaitUntil([&] { return !(text = MessageBoxText(box)).empty(); }, 2000);
    PressDialogButton(box, button, timeoutMs);
    return text;
}

namespace {
// A timer callback receives no object pointer, so Tick finds its watch here; this allows one
// DialogWatch at a time.
DialogWatch* g_watch = nullptr;
}

DialogWatch::DialogWatch(const wchar_t* caption, std::function<void(HWND)> action)
    : caption_(caption), action_(std::move(action))
{
    g_watch = this;
    // With no window, the timer belongs to the calling thread, so the watch must be created on the
    // thread that will show the dialog.
    timer_ = SetTimer(nullptr, 0, 20, &DialogWatch::Tick);
}

DialogWatch::~DialogWatch()
{
    KillTimer(nullptr, timer_);
    g_watch = nullptr;
}

void CALLBACK DialogWatch::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_watch == nullptr)
        return;
    for (HWND box : FindDialogs(g_watch->caption_.c_str())) {
        // FindDialogs also returns boxes of other threads and processes; those are left alone.
        if (IsWindowVisible(box) && GetWindowThreadProcessId(box, nullptr) == GetCurrentThreadId()) {
            // Counts calls of the action, so one box that stays through three ticks adds 3.
            ++g_watch->times_;
            g_watch->action_(box);
        }
    }
}

std::function<void(HWND)> ReadAndPress(std::wstring* text, int button)
{
    // The pointer is captured, not the string, so the string must outlive the action.
    return [text, button](HWND box) {
        if (text != nullptr)
            *text = MessageBoxText(box);
        PostMessageW(box, WM_COMMAND, button, 0);
    };
}

int CursorDisplayCount()
{
    // ShowCursor returns the count after its change: from 0 it gives 1, minus 1 is 0, and the
    // second call undoes the increment.
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

unsigned long long HashOfDeviceContext(HDC dc, int x, int y, int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, to walk the rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY);
    // GDI may batch drawing, so the copy must be finished before the bits are read directly.
    GdiFlush();
    // DIB rows are padded to 4 bytes: a width of 5 needs 15 bytes and takes 16. The inner loop
    // leaves the padding out of the hash.
    const int stride = (width * 3 + 3) & ~3;
    std::uint64_t hash = kHashStart;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* p = static_cast<const std::uint8_t*>(bits) + row * stride;
        for (int column = 0; column < width; ++column)
            hash = HashRgb(hash, p[3 * column + 2], p[3 * column + 1], p[3 * column]);
    }
    // A bitmap cannot be deleted while selected into a device context, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return hash;
}

bool PlaceCursor(int x, int y)
{
    SetCursorPos(x, y);
    return WaitUntil([&] {
        POINT at;
        GetCursorPos(&at);
        return at.x == x && at.y == y;
    }, 5000);
}
