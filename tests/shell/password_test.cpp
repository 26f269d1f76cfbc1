// VerifySaverPassword and ChangeSaverPassword in the test's own process, on the Windows 9x family
// (Wine reports Windows 98 to this program), with the test double of PASSWORD.CPL in the system
// directory and the registry flag set as each case needs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "shell/messages.h"
#include "shell/password.h"
#include "shell/saver_globals.h"
#include "shell/saver_window.h"
#include "test_support.h"

namespace {

// Must equal the caption password_double.cpp gives its box, since the tests find the box by it.
const wchar_t* const kDoubleDialog = L"Password double";

// Gives each test a depth of 0 and a log file for the double, so a test can tell from Calls
// whether PASSWORD.CPL was asked, and with which window.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsWindows9xFamily()) << "Wine reports no Windows 98 to this program";
        // The depth is a global shared by all tests in the process; a value left above 0 would
        // make VerifySaverPassword refuse at once.
        g_passwordDepth = 0;
        log_ = TempFilePath("password-log");
        logVariable_.reset(new ScopedEnvironment("TOVAN_PASSWORD_LOG", log_));
    }
    void TearDown() override
    {
        // The double only appends, so a log left behind would add old calls to a later test that
        // uses the same path.
        DeleteFileA(log_.c_str());
        EXPECT_EQ(g_passwordDepth, 0) << "every way out gives the depth back";
    }
    std::vector<std::string> Calls() const { return ReadLines(log_); }
    // Builds the line the double writes, with the handle in decimal: "system" and 0x4321 give
    // "system 17185", a null handle gives "system 0".
    static std::string CallWith(const char* identity, HWND hwnd)
    {
        return std::string(identity) + " " +
               std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(hwnd)));
    }

    std::string log_;
    std::unique_ptr<ScopedEnvironment> logVariable_;
};

// GetVersion's high bit, against the platform as GetVersionEx names it.
TEST(WindowsFamily, IsThe9xFamilyWhereWineReportsWindows98)
{
    EXPECT_TRUE(IsWindows9xFamily());
    OSVERSIONINFOA info = {};
    // GetVersionExA fails unless the size is filled in first.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
}

// The flag's key is opened, and made where it is missing, as the system's savers do.
TEST_F(PasswordTest, TheFlagsKeyIsCreatedWhereItIsMissing)
{
    ScopedEmptyUserKey user;
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(VerifySaverPassword(nullptr), 0) << "no flag: no password";
    EXPECT_TRUE(user.Holds("Control Panel\\desktop"));
    EXPECT_TRUE(Calls().empty());
}

// The data holds the raw registry bytes, low byte first for a DWORD, so {0, 1, 0, 0} is 0x100.
// Type and data are not used when present is false.
struct FlagCase {
    const char* name;
    bool present;
    DWORD type;
    std::vector<std::uint8_t> data;
    bool asksThePassword;
};

TEST_F(PasswordTest, TheFlagDecidesWhetherThePasswordIsAsked)
{
    ScopedFileCopy cpl(PASSWORD_DOUBLE_SYSTEM, SystemCpl());
    ASSERT_TRUE(cpl.ok());
    // The bytes decide, not the type: up to four bytes with one of them nonzero ask for the
    // password. So the text "0" asks, being the bytes 0x30 and 0, while the empty text is a single
    // 0 and does not. Five bytes never ask, even when nonzero.
    const FlagCase cases[] = {
        {"absent", false, REG_NONE, {}, false},
        {"DWORD 0", true, REG_DWORD, {0, 0, 0, 0}, false},
        {"DWORD 1", true, REG_DWORD, {1, 0, 0, 0}, true},
        {"DWORD 0x100", true, REG_DWORD, {0, 1, 0, 0}, true},
        {"text \"0\"", true, REG_SZ, {'0', 0}, true},
        {"text \"\"", true, REG_SZ, {0}, false},
        {"binary, 1 byte 0", true, REG_BINARY, {0}, false},
        {"binary, 1 byte 1", true, REG_BINARY, {1}, true},
        {"binary, 5 bytes", true, REG_BINARY, {1, 1, 1, 1, 1}, false},
        {"text \"1234\" (5 bytes)", true, REG_SZ, {'1', '2', '3', '4', 0}, false},
    };
    // No window is made for this value; it only has to reach the double unchanged.
    HWND hwnd = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x4321));
    // Both answers are tried so that a flag that is off gives 0 even where the double would
    // refuse.
    for (const char* answer : {"1", "0"}) {
        ScopedEnvironment answerVariable("TOVAN_PASSWORD_ANSWER", answer);
        for (const FlagCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", the double answers " + answer);
            // Cleared for each case, or the calls of the case before would be counted again.
            DeleteFileA(log_.c_str());
            std::unique_ptr<ScopedPasswordFlag> flag(
                c.present ? new ScopedPasswordFlag(c.type, c.data.data(),
                                                   static_cast<DWORD>(c.data.size()))
                          : new ScopedPasswordFlag());
            const int result = VerifySaverPassword(hwnd);
            EXPECT_EQ(g_passwordDepth, 0);
            if (c.asksThePassword) {
                EXPECT_EQ(Calls(), std::vector<std::string>{CallWith("system", hwnd)});
                // The meaning turns round here: the double's TRUE becomes 0, the saver may close,
                // and its FALSE becomes 1.
                EXPECT_EQ(result, answer[0] == '1' ? 0 : 1);
            } else {
                EXPECT_TRUE(Calls().empty());
                EXPECT_EQ(result, 0);
            }
        }
    }
}

TEST_F(PasswordTest, ACheckUnderWayRefusesAnotherAtOnce)
{
    ScopedFileCopy cpl(PASSWORD_DOUBLE_SYSTEM, SystemCpl());
    const DWORD on = 1;
    ScopedPasswordFlag flag(REG_DWORD, &on, sizeof on);
    ScopedEnvironment answer("TOVAN_PASSWORD_ANSWER", "1");
    // Stands for a check whose dialog is still open. The double would accept, so the 1 below can
    // come only from the depth, and the refused call must leave the depth as it found it.
    g_passwordDepth = 1;
    EXPECT_EQ(VerifySaverPassword(nullptr), 1);
    EXPECT_EQ(g_passwordDepth, 1);
    EXPECT_TRUE(Calls().empty());
    // Put back by hand, because TearDown expects 0.
    g_passwordDepth = 0;
}

TEST_F(PasswordTest, WithoutPasswordCplItsMessageBoxIsShownAndTheSaverGoesOn)
{
    DeleteFileA(SystemCpl().c_str());
    const DWORD on = 1;
    ScopedPasswordFlag flag(REG_DWORD, &on, sizeof on);
    std::wstring text;
    // The watch has to exist before the call, since the message box blocks VerifySaverPassword
    // until it is answered.
    DialogWatch box(CAPTION_NO_PASSWORD_CHECK, ReadAndPress(&text, IDOK));
    EXPECT_EQ(VerifySaverPassword(nullptr), 1);
    EXPECT_EQ(text, L"パスワードを確認できません");
}

// A PASSWORD.CPL in the program's folder or in the current folder is never loaded, neither in
// place of a missing system one nor before a present one.
TEST_F(PasswordTest, PlantedPasswordCplIsNotLoaded)
{
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string programFolder = FolderOf(program);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string currentFolder = std::string(temp) + "tovan-planted-cwd";
    CreateDirectoryA(currentFolder.c_str(), nullptr);
    char oldCurrent[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, oldCurrent);
    ASSERT_TRUE(SetCurrentDirectoryA(currentFolder.c_str()));
    {
        // The planted build accepts every password and logs its own identity, so loading either
        // copy would show both in the result and in the log.
        ScopedFileCopy inProgramFolder(PASSWORD_DOUBLE_PLANTED, programFolder + "\\PASSWORD.CPL");
        ScopedFileCopy inCurrentFolder(PASSWORD_DOUBLE_PLANTED, currentFolder + "\\PASSWORD.CPL");
        ASSERT_TRUE(inProgramFolder.ok());
        ASSERT_TRUE(inCurrentFolder.ok());
        const DWORD on = 1;
        ScopedPasswordFlag flag(REG_DWORD, &on, sizeof on);

        DeleteFileA(SystemCpl().c_str());
        {
            // The watch ends with this block, before the second half, where no box is expected.
            DialogWatch box(CAPTION_NO_PASSWORD_CHECK, ReadAndPress(nullptr, IDOK));
            EXPECT_EQ(VerifySaverPassword(nullptr), 1) << "no system PASSWORD.CPL: the saver goes on";
            EXPECT_GT(box.times(), 0);
        }
        EXPECT_TRUE(Calls().empty());

        ScopedFileCopy cpl(PASSWORD_DOUBLE_SYSTEM, SystemCpl());
        // The system double refuses where a planted one would accept, so the result alone tells
        // which was loaded.
        ScopedEnvironment answer("TOVAN_PASSWORD_ANSWER", "0");
        EXPECT_EQ(VerifySaverPassword(nullptr), 1) << "the system one refuses";
        EXPECT_EQ(Calls(), std::vector<std::string>{CallWith("system", nullptr)});
    }
    // Windows does not remove a process's current folder, nor one that still holds files, so the
    // folder is left first and the copies' scope has already ended.
    SetCurrentDirectoryA(oldCurrent);
    RemoveDirectoryA(currentFolder.c_str());
}

// The preview closes without a check: with the flag on and no PASSWORD.CPL, a check would show
// its message box.
TEST_F(PasswordTest, PreviewClosesWithoutAPasswordCheck)
{
    DeleteFileA(SystemCpl().c_str());
    const DWORD on = 1;
    ScopedPasswordFlag flag(REG_DWORD, &on, sizeof on);
    const int cursorCountBefore = CursorDisplayCount();
    g_hInstance = GetModuleHandleA(nullptr);
    HWND parent = CreateWindowExA(0, "STATIC", "preview parent", WS_POPUP | WS_VISIBLE, 10, 10,
                                  200, 150, nullptr, nullptr, g_hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
    // Mode and parent are set before CreateSaverWindow, which gets neither as an argument.
    g_saverMode = ModePreview;
    g_hwndParent = parent;
    ASSERT_EQ(CreateSaverWindow(1), 0);
    HWND hwnd = g_hwndSaver;
    {
        // Presses OK if a box does appear, so a wrong check shows up in times() instead of
        // blocking the test.
        DialogWatch box(CAPTION_NO_PASSWORD_CHECK, ReadAndPress(nullptr, IDOK));
        EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(box.times(), 0);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    MSG message;
    // Closing posts WM_QUIT; taking it out also keeps it from ending a message loop in a later
    // test.
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(CursorDisplayCount(), cursorCountBefore);
    // No line to point at means the frame's pixels went with the window.
    EXPECT_EQ(g_frameImage.GetLinePtr(0), nullptr);
    DestroyWindow(parent);
    // Works only once no window of the class is left, so it comes after the close.
    UnregisterClassA(SAVER_CLASS_NAME, g_hInstance);
}

// While the password dialog is open, its message loop dispatches further close requests to the
// saver window; they are refused at once, open no second dialog, and put the cursor back.
TEST_F(PasswordTest, CloseRequestsWhileTheDialogIsOpenAreRefused)
{
    ScopedFileCopy cpl(PASSWORD_DOUBLE_SYSTEM, SystemCpl());
    const DWORD on = 1;
    ScopedPasswordFlag flag(REG_DWORD, &on, sizeof on);
    ScopedEnvironment dialog("TOVAN_PASSWORD_DIALOG", "1");

    g_hInstance = GetModuleHandleA(nullptr);
    g_saverMode = ModeSaver;
    g_hwndParent = nullptr;
    // Placed before the window is created, because this is the point to which refused closes must
    // return the cursor.
    ASSERT_TRUE(PlaceCursor(250, 150));
    ASSERT_EQ(CreateSaverWindow(0), 0);
    HWND hwnd = g_hwndSaver;

    int dialogs = 0;
    bool cursorPutBack = false;
    bool movesCleared = false;
    {
        // Runs while the SendMessageA below is still waiting inside the double's modal box, so the
        // closes posted here arrive during a check.
        DialogWatch user(kDoubleDialog, [&](HWND box) {
            for (int i = 0; i < 3; ++i) {
                // Cursor and move count are both disturbed each time, so the later checks can see
                // that they were restored.
                PlaceCursor(10, 10);
                g_mouseMoves = 5;
                // Dispatched by the dialog's loop, as input that reaches the saver would be.
                PostMessageA(hwnd, WM_CLOSE, 0, 0);
            }
            MSG message;
            // Takes only this window's close requests and leaves the dialog's own messages to its
            // loop.
            while (PeekMessageA(&message, hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE))
                DispatchMessageA(&message);
            // The cursor's move reaches Wine's X11 side a moment later.
            cursorPutBack = WaitUntil([] {
                POINT at;
                GetCursorPos(&at);
                return at.x == 250 && at.y == 150;
            }, 2000);
            movesCleared = g_mouseMoves == 0;
            // Counted while the first box is still open; a second check would make it 2.
            dialogs = static_cast<int>(FindDialogs(kDoubleDialog).size());
            // Posted last, so the box stays open until everything above has been read. Cancel
            // makes the double refuse.
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        });
        // Returns 0 even when the close is refused, so only IsWindow tells the outcome.
        EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(user.times(), 1);
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(cursorPutBack);
    EXPECT_TRUE(movesCleared);
    // Four close requests, one sent and three posted, but a single call to the double.
    EXPECT_EQ(Calls(), std::vector<std::string>{CallWith("system", hwnd)});
    EXPECT_TRUE(IsWindow(hwnd)) << "cancelled: the saver goes on";

    // Verified this time: the window closes.
    {
        DialogWatch user(kDoubleDialog, ReadAndPress(nullptr, IDOK));
        EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    // The log was not cleared in between: one call from the cancelled check and one from this.
    EXPECT_EQ(Calls().size(), 2u);
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    UnregisterClassA(SAVER_CLASS_NAME, g_hInstance);
}

}  // namespace
