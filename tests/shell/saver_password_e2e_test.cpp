// The password courses of the real saver. On the Windows 9x family (Wine reports Windows 98 to
// the saver): the registry flag and a PASSWORD.CPL double in the system directory, the double
// planted where the saver must not look, and the change-password mode with an MPR.DLL double or
// with MPR.DLL unloadable. On the NT family (Wine's default): none of it is consulted.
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

std::string Handle(HWND hwnd)
{
    return std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(hwnd)));
}

// The saver's file name, tovan.scr or tovan64.scr: Wine's settings for a program go by it.
std::string SaverFileName()
{
    const std::string program = SAVER_PROGRAM;
    return program.substr(program.find_last_of("\\/") + 1);
}

// A value of Wine's settings for the saver program alone, for the scope: under
// HKCU\Software\Wine\AppDefaults\<program>, or a subkey of it. Wine reads them when the program
// starts. The tests' prefix starts without them, so the value and its key go again afterwards.
class ScopedSaverSetting {
public:
    ScopedSaverSetting(const char* subkey, const char* name, const char* value) : name_(name)
    {
        key_ = "Software\\Wine\\AppDefaults\\" + SaverFileName();
        if (*subkey != '\0')
            key_ += std::string("\\") + subkey;
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(lstrlenA(value) + 1));
            RegCloseKey(key);
        }
    }
    ~ScopedSaverSetting()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, name_.c_str());
            RegCloseKey(key);
        }
        // Only once it holds no other key.
        RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
    }

private:
    std::string key_;
    std::string name_;
};

// The Windows version Wine reports to the saver: Windows 98, of the 9x family.
class ScopedSaverOnWindows98 : public ScopedSaverSetting {
public:
    ScopedSaverOnWindows98() : ScopedSaverSetting("", "Version", "win98") {}
};

// Wine's load order for MPR.DLL in the saver alone: "native,builtin" takes a native file before
// Wine's built-in module, "" loads none.
class ScopedMprLoadOrder : public ScopedSaverSetting {
public:
    explicit ScopedMprLoadOrder(const char* order) : ScopedSaverSetting("DllOverrides", "mpr", order) {}
};

class SaverPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaverWindows().empty());
        version_.reset(new ScopedSaverOnWindows98());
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

    std::unique_ptr<ScopedSaverOnWindows98> version_;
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

// Wine's default: the NT family, which has no screen-saver password of this kind.
class SaverPasswordOnNtTest : public SaverPasswordTest {
protected:
    void SetUp() override
    {
        SaverPasswordTest::SetUp();
        version_.reset();
    }
};

// With the flag on, a PASSWORD.CPL that would refuse, and none at all (where on the 9x family
// the box would come at every key): a key ends the saver at once, with nothing asked or shown.
TEST_F(SaverPasswordOnNtTest, WithTheFlagOnAKeyEndsTheSaverAtOnce)
{
    std::unique_ptr<ScopedPasswordFlag> flag;
    FlagOn(&flag);
    ScopedEnvironment answer("TOVAN_PASSWORD_ANSWER", "0");
    for (bool withCpl : {true, false}) {
        SCOPED_TRACE(withCpl ? "a PASSWORD.CPL that refuses" : "no PASSWORD.CPL");
        ScopedRefusingCpl cpl(withCpl);
        ASSERT_TRUE(cpl.ok());
        SaverProcess saver("/s");
        HWND hwnd = WaitForSaverWindow(saver, kStartMs);
        ASSERT_NE(hwnd, nullptr);
        // Keys go to the foreground window: the saver's, once its creation has activated it.
        ASSERT_TRUE(WaitPumping([&] { return GetForegroundWindow() == hwnd; }, kEndMs));
        PressKey('A');
        bool boxSeen = false;
        EXPECT_TRUE(WaitPumping([&] {
            boxSeen = boxSeen || !FindDialogs(kNoCheckCaption).empty();
            return !saver.Running();
        }, kEndMs)) << "the saver goes on";
        DWORD code = 1;
        saver.WaitForExit(0, &code);
        EXPECT_EQ(code, 0u);
        EXPECT_FALSE(boxSeen) << "the no-password-check box came";
        EXPECT_TRUE(ReadLines(log_).empty()) << "PASSWORD.CPL was called";
    }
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
        // Under its own name, which Wine's settings for the saver name.
        const std::string copy = programFolder + "\\" + SaverFileName();
        ScopedFileCopy program(SAVER_PROGRAM, copy);
        ScopedFileCopy besideProgram(PASSWORD_DOUBLE_PLANTED, programFolder + "\\PASSWORD.CPL");
        ScopedFileCopy inCurrent(PASSWORD_DOUBLE_PLANTED, currentFolder + "\\PASSWORD.CPL");
        ASSERT_TRUE(program.ok() && besideProgram.ok() && inCurrent.ok());
        std::unique_ptr<ScopedPasswordFlag> flag;
        FlagOn(&flag);

        SaverProcess saver("/s", copy, currentFolder);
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

class ChangePasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        version_.reset(new ScopedSaverOnWindows98());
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

    std::unique_ptr<ScopedSaverOnWindows98> version_;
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

// On the NT family there is no screen-saver password to change: nothing is loaded, nothing shown.
class ChangePasswordOnNtTest : public ChangePasswordTest {
protected:
    void SetUp() override
    {
        ChangePasswordTest::SetUp();
        version_.reset();
    }
};

TEST_F(ChangePasswordOnNtTest, NothingIsLoadedOrShownAndItEndsWithZero)
{
    ScopedFileCopy mpr(MPR_DOUBLE, SystemDirectory() + "\\mpr.dll");
    ASSERT_TRUE(mpr.ok());
    for (const char* order : {"native,builtin", ""}) {
        SCOPED_TRACE(*order != '\0' ? "the MPR.DLL double first" : "no MPR.DLL loadable");
        ScopedMprLoadOrder loadOrder(order);
        SaverProcess saver("/a 500");
        bool boxSeen = false;
        EXPECT_TRUE(WaitPumping([&] {
            boxSeen = boxSeen || !FindDialogs(L"TOVAN").empty();
            return !saver.Running();
        }, kStartMs));
        DWORD code = 1;
        saver.WaitForExit(0, &code);
        EXPECT_EQ(code, 0u);
        EXPECT_FALSE(boxSeen) << "the MPR.DLL box came";
        EXPECT_TRUE(ReadLines(log_).empty()) << "PwdChangePasswordA was called";
        EXPECT_TRUE(SaverWindows().empty());
    }
}

}  // namespace
