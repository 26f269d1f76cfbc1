// The password course on the NT family, in the test's own process (Wine reports that family
// unless told otherwise): the family has no screen-saver password of this kind, so the flag is
// not read, its key not made, PASSWORD.CPL not loaded, and a close never refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "shell/messages.h"
#include "shell/password.h"
#include "shell/saver_globals.h"
#include "shell/saver_window.h"
#include "test_support.h"

namespace {

// GetVersion's high bit, against the platform as GetVersionEx names it.
TEST(WindowsFamily, IsTheNtFamilyWhereWineReportsItsDefault)
{
    EXPECT_FALSE(IsWindows9xFamily());
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
}

class PasswordNtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(IsWindows9xFamily());
        g_passwordDepth = 0;
        log_ = TempFilePath("password-nt-log");
        logVariable_.reset(new ScopedEnvironment("TOVAN_PASSWORD_LOG", log_));
    }
    void TearDown() override
    {
        DeleteFileA(log_.c_str());
        EXPECT_EQ(g_passwordDepth, 0);
    }

    std::string log_;
    std::unique_ptr<ScopedEnvironment> logVariable_;
};

// With the flag on, a PASSWORD.CPL that refuses every password, and one that is missing: the
// check says "close" at once, with nothing loaded, no box shown and no key made.
TEST_F(PasswordNtTest, TheFlagIsNotReadAndACloseIsNeverRefused)
{
    const DWORD on = 1;
    ScopedPasswordFlag flag(REG_DWORD, &on, sizeof on);
    ScopedEnvironment answer("TOVAN_PASSWORD_ANSWER", "0");
    for (bool withCpl : {true, false}) {
        SCOPED_TRACE(withCpl ? "a PASSWORD.CPL that refuses" : "no PASSWORD.CPL");
        ScopedRefusingCpl cpl(withCpl);
        ASSERT_TRUE(cpl.ok());
        DialogWatch box(CAPTION_NO_PASSWORD_CHECK, ReadAndPress(nullptr, IDOK));
        EXPECT_EQ(VerifySaverPassword(nullptr), 0);
        EXPECT_EQ(box.times(), 0);
        EXPECT_TRUE(ReadLines(log_).empty()) << "PASSWORD.CPL was called";
    }
    // Where the key is missing, it is not made: the registry is not even opened.
    ScopedEmptyUserKey user;
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(VerifySaverPassword(nullptr), 0);
    EXPECT_FALSE(user.Holds("Control Panel\\desktop"));
    EXPECT_FALSE(user.Holds("Control Panel"));
}

// The full-screen window with the flag on and no PASSWORD.CPL: a close request destroys it at
// once, with no box (on the 9x family this one would be refused).
TEST_F(PasswordNtTest, TheFullScreenWindowClosesAtOnceWithTheFlagOn)
{
    DeleteFileA(SystemCpl().c_str());
    const DWORD on = 1;
    ScopedPasswordFlag flag(REG_DWORD, &on, sizeof on);
    g_hInstance = GetModuleHandleA(nullptr);
    g_saverMode = ModeSaver;
    g_hwndParent = nullptr;
    ASSERT_EQ(CreateSaverWindow(0), 0);
    HWND hwnd = g_hwndSaver;
    {
        DialogWatch box(CAPTION_NO_PASSWORD_CHECK, ReadAndPress(nullptr, IDOK));
        EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(box.times(), 0);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    MSG message;
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    UnregisterClassA(SAVER_CLASS_NAME, g_hInstance);
}

}  // namespace
