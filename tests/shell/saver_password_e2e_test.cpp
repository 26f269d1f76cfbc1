// The password courses of the real saver: the registry flag and a PASSWORD.CPL double in the
// system directory, the double planted where the saver must not look, and the change-password
// mode with an MPR.DLL double or with MPR.DLL unloadable.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "saver_process.h"
#include "test_support.h"

namespace {

const DWORD kStartMs = 20000;
const DWORD kEndMs = 10000;
const wchar_t* const kDoubleDialog = L"Password double";
const wchar_t* const kNoCheckCaption = L"設定値取得エラー";

std::string SystemCpl()
{
    return SystemDirectory() + "\\PASSWORD.CPL";
}

std::string Handle(HWND hwnd)
{
    return std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(hwnd)));
}

class SaverPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaverWindows().empty());
        log_ = TempFilePath("password-e2e-log");
        logVariable_.reset(new ScopedEnvironment("TOVAN_PASSWORD_LOG", log_));
        ASSERT_TRUE(PlaceCursor(400, 300));
    }
    void TearDown() override { DeleteFileA(log_.c_str()); }

    static void FlagOn(std::unique_ptr<ScopedPasswordFlag>* flag)
    {
        const DWORD on = 1;
        flag->reset(new ScopedPasswordFlag(REG_DWORD, &on, sizeof on));
    }

    std::string log_;
    std::unique_ptr<ScopedEnvironment> logVariable_;
};

TEST_F(SaverPasswordTest, WithoutTheFlagAClickEndsTheSaverWithoutAsking)
{
    ScopedFileCopy cpl(PASSWORD_DOUBLE_SYSTEM, SystemCpl());
    const DWORD off = 0;
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "flag 0" : "flag absent");
        std::unique_ptr<ScopedPasswordFlag> flag(
            present ? new ScopedPasswordFlag(REG_DWORD, &off, sizeof off) : new ScopedPasswordFlag());
        SaverProcess saver("/s");
        ASSERT_NE(WaitForSaverWindow(saver, kStartMs), nullptr);
        ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(ReadLines(log_).empty());
    }
}

TEST_F(SaverPasswordTest, RefusedItGoesOnVerifiedItEnds)
{
    ScopedFileCopy cpl(PASSWORD_DOUBLE_SYSTEM, SystemCpl());
    ASSERT_TRUE(cpl.ok());
    std::unique_ptr<ScopedPasswordFlag> flag;
    FlagOn(&flag);
    ScopedEnvironment dialog("TOVAN_PASSWORD_DIALOG", "1");
    SaverProcess saver("/s");
    HWND hwnd = WaitForSaverWindow(saver, kStartMs);
    ASSERT_NE(hwnd, nullptr);

    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    HWND box = WaitForDialog(kDoubleDialog, kEndMs);
    ASSERT_NE(box, nullptr);
    // More close requests while the dialog is open: clicks on the saver, away from the box.
    PlaceCursor(5, 5);
    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    ClickButton(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    EXPECT_FALSE(WaitPumping([&] { return FindDialogs(kDoubleDialog).size() > 1; }, 700))
        << "a second dialog opened";
    EXPECT_EQ(ReadLines(log_), std::vector<std::string>{"system " + Handle(hwnd)});
    // Each refused request put the cursor back where it was when the saver started.
    EXPECT_TRUE(WaitPumping([] {
        POINT at;
        GetCursorPos(&at);
        return at.x == 400 && at.y == 300;
    }, kEndMs));

    ASSERT_TRUE(PressDialogButton(box, IDCANCEL, kEndMs));
    DWORD code = 1;
    EXPECT_FALSE(saver.WaitForExit(500, &code)) << "cancelled, yet it ended";
    EXPECT_EQ(SaverWindows(), std::vector<HWND>{hwnd});

    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    box = WaitForDialog(kDoubleDialog, kEndMs);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(PressDialogButton(box, IDOK, kEndMs));
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadLines(log_).size(), 2u);
}

// Whether the window at the centre of the box, the one the user sees there, is the box or one of
// its controls.
bool OnTopAtItsCentre(HWND box)
{
    RECT rect;
    GetWindowRect(box, &rect);
    const POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    const HWND hit = WindowFromPoint(centre);
    return hit != nullptr && (hit == box || GetAncestor(hit, GA_ROOT) == box);
}

// The box has no owner, yet shows above the topmost saver: the window at its centre is the box.
TEST_F(SaverPasswordTest, WithoutPasswordCplItsMessageBoxShowsAndTheNextCloseTriesAgain)
{
    DeleteFileA(SystemCpl().c_str());
    std::unique_ptr<ScopedPasswordFlag> flag;
    FlagOn(&flag);
    SaverProcess saver("/s");
    HWND hwnd = WaitForSaverWindow(saver, kStartMs);
    ASSERT_NE(hwnd, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        HWND box = WaitForDialog(kNoCheckCaption, kEndMs);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(WaitPumping([&] { return MessageBoxText(box) == L"パスワードを確認できません"; },
                                kEndMs));
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
        EXPECT_TRUE(WaitPumping([&] { return OnTopAtItsCentre(box); }, kEndMs))
            << "the box is hidden beneath another window";
        EXPECT_TRUE(PressDialogButton(box, IDOK, kEndMs));
        EXPECT_TRUE(saver.Running());
        EXPECT_EQ(SaverWindows(), std::vector<HWND>{hwnd});
    }
    // The flag is read at every close request.
    flag.reset();
    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    DWORD code = 1;
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
    EXPECT_EQ(code, 0u);
}

// A PASSWORD.CPL beside the program and one in its current folder: the saver loads neither.
// Each would verify any password.
TEST_F(SaverPasswordTest, PlantedPasswordCplIsNotLoaded)
{
    DeleteFileA(SystemCpl().c_str());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string programFolder = std::string(temp) + "tovan-planted-program";
    const std::string currentFolder = std::string(temp) + "tovan-planted-current";
    CreateDirectoryA(programFolder.c_str(), nullptr);
    CreateDirectoryA(currentFolder.c_str(), nullptr);
    {
        ScopedFileCopy program(SAVER_PROGRAM, programFolder + "\\tovan.scr");
        ScopedFileCopy besideProgram(PASSWORD_DOUBLE_PLANTED, programFolder + "\\PASSWORD.CPL");
        ScopedFileCopy inCurrent(PASSWORD_DOUBLE_PLANTED, currentFolder + "\\PASSWORD.CPL");
        ASSERT_TRUE(program.ok() && besideProgram.ok() && inCurrent.ok());
        std::unique_ptr<ScopedPasswordFlag> flag;
        FlagOn(&flag);

        SaverProcess saver("/s", programFolder + "\\tovan.scr", currentFolder);
        ASSERT_NE(WaitForSaverWindow(saver, kStartMs), nullptr);
        ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        EXPECT_EQ(AnswerMessageBox(kNoCheckCaption, IDOK, kEndMs), L"パスワードを確認できません");
        EXPECT_TRUE(saver.Running());
        EXPECT_TRUE(ReadLines(log_).empty()) << "a planted PASSWORD.CPL was called";
        flag.reset();
        ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
    }
    RemoveDirectoryA(programFolder.c_str());
    RemoveDirectoryA(currentFolder.c_str());
}

// Wine's load order for MPR.DLL in the saver alone, for the scope: "native,builtin" takes a
// native file before Wine's built-in module, "" loads none. (Wine reads a program's own
// overrides from the registry when the program starts.)
class ScopedMprLoadOrder {
public:
    explicit ScopedMprLoadOrder(const char* order)
    {
        const std::string program = SAVER_PROGRAM;
        key_ = "Software\\Wine\\AppDefaults\\" + program.substr(program.find_last_of("\\/") + 1) +
               "\\DllOverrides";
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "mpr", 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                           static_cast<DWORD>(lstrlenA(order) + 1));
            RegCloseKey(key);
        }
    }
    ~ScopedMprLoadOrder() { RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str()); }

private:
    std::string key_;
};

class ChangePasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_ = TempFilePath("mpr-log");
        logVariable_.reset(new ScopedEnvironment("TOVAN_MPR_LOG", log_));
        foreground_ = CreateWindowExA(0, "STATIC", "control panel", WS_POPUP | WS_VISIBLE, 600,
                                      20, 100, 60, nullptr, nullptr, nullptr, nullptr);
        SetForegroundWindow(foreground_);
    }
    void TearDown() override
    {
        DestroyWindow(foreground_);
        DeleteFileA(log_.c_str());
    }

    std::string log_;
    std::unique_ptr<ScopedEnvironment> logVariable_;
    HWND foreground_ = nullptr;
};

// The double stands in the system directory for the system's MPR.DLL; Wine takes it instead of
// its built-in one where the program's load order puts the native module first.
TEST_F(ChangePasswordTest, PassesTheProviderAndTheCommandLinesHandle)
{
    ScopedFileCopy mpr(MPR_DOUBLE, SystemDirectory() + "\\mpr.dll");
    ASSERT_TRUE(mpr.ok());
    ScopedMprLoadOrder order("native,builtin");
    const struct {
        const char* switches;
        std::string handle;
    } cases[] = {{"/a 500", "500"}, {"-A 77", "77"}, {"/a", Handle(foreground_)},
                 {"/A:500", Handle(foreground_)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        DeleteFileA(log_.c_str());
        SaverProcess saver(c.switches);
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kStartMs, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(ReadLines(log_), std::vector<std::string>{"SCRSAVE " + c.handle + " 0 0"});
        EXPECT_TRUE(SaverWindows().empty());
    }
}

TEST_F(ChangePasswordTest, WithoutMprItsMessageBoxShowsAndItEndsWithZero)
{
    ScopedMprLoadOrder order("");
    SaverProcess saver("/a 500");
    EXPECT_EQ(AnswerMessageBox(L"TOVAN", IDOK, kStartMs), L"MPR.DLLが見つかりません");
    DWORD code = 1;
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
