// The Japanese text of the real saver's message boxes as Wine draws it on the screen. A fresh
// prefix links its dialog font for Japanese to a font Windows has and Linux lacks, so every
// character is drawn as the same empty box; the README's one step (a replacement of that font by
// an installed Japanese one) makes Wine draw the characters. The box and its font stay the
// system's: only the prefix's registry changes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "saver_process.h"
#include "test_support.h"

namespace {

const DWORD kStartMs = 20000;  // a cold Wine start of a program can take seconds
const DWORD kEndMs = 10000;

// The README's step, a line of the section on Wine.
const char kStepStart[] = "wine reg add 'HKCU\\Software\\Wine\\Fonts\\Replacements' /v '";
const wchar_t kReplacements[] = L"Software\\Wine\\Fonts\\Replacements";

struct FontStep {
    std::wstring replaced;     // the font Wine asks for
    std::wstring replacement;  // the installed font that stands in for it
};

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());  // the names are ASCII
}

// The step's two names from the README's line: /v 'NAME' /d FONT /f.
bool ReadmeStep(FontStep* step)
{
    std::ifstream in(README_FILE);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(kStepStart);
        if (at == std::string::npos)
            continue;
        const std::size_t name = at + sizeof kStepStart - 1;
        const std::size_t nameEnd = line.find("' /d ", name);
        const std::size_t fontEnd = line.find(" /f", nameEnd);
        if (nameEnd == std::string::npos || fontEnd == std::string::npos)
            return false;
        step->replaced = Wide(line.substr(name, nameEnd - name));
        step->replacement = Wide(line.substr(nameEnd + 5, fontEnd - nameEnd - 5));
        return true;
    }
    return false;
}

int CALLBACK FoundFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The replacement set (to `font`) or taken away (empty `font`), as `wine reg add` and
// `wine reg delete` do it; Wine's programs started afterwards read it.
bool SetReplacement(const std::wstring& name, const std::wstring& font)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kReplacements, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result =
        font.empty() ? RegDeleteValueW(key, name.c_str())
                     : RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(font.c_str()),
                                      static_cast<DWORD>((font.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS || (font.empty() && result == ERROR_FILE_NOT_FOUND);
}

bool FontInstalled(const std::wstring& family)
{
    LOGFONTW font = {};
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(font.lfFaceName, family.c_str(), LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &font, FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// The text's ink as the screen shows it: for each column of the text control, the rows where it
// is dark, as one bit pattern.
struct Ink {
    std::vector<std::uint64_t> columns;
    int Width() const  // from the first inked column to the last
    {
        int first = -1, last = -1;
        for (int x = 0; x < static_cast<int>(columns.size()); ++x)
            if (columns[x] != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return first < 0 ? 0 : last - first + 1;
    }
    // How many different inked columns: a row of identical boxes has very few.
    int Shapes() const
    {
        std::set<std::uint64_t> shapes(columns.begin(), columns.end());
        shapes.erase(0);
        return static_cast<int>(shapes.size());
    }
    bool operator==(const Ink& other) const { return columns == other.columns; }
};

Ink InkOf(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    Ink ink;
    if (width <= 0 || height <= 0 || height > 64)
        return ink;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    ink.columns.assign(width, 0);
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
            if (p[0] + p[1] + p[2] < 3 * 128)
                ink.columns[x] |= std::uint64_t(1) << y;
        }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ink;
}

class SaverMessageFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaverWindows().empty()) << "a saver from an earlier test still runs";
        ASSERT_TRUE(ReadmeStep(&step_)) << "no line starting " << kStepStart << " in " << README_FILE;
        if (!FontInstalled(step_.replacement))
            GTEST_SKIP() << "the font of the README's step is not installed (fonts-ipafont-gothic; "
                            "scripts/install-deps.sh test installs it)";
        // A foreground window of our own, as the control panel would be, away from the box.
        foreground_ = CreateWindowExA(0, "STATIC", "control panel", WS_POPUP | WS_VISIBLE, 600,
                                      20, 100, 60, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(BringToFront(foreground_, kEndMs));
        ASSERT_TRUE(SetReplacement(step_.replaced, L""));
    }
    void TearDown() override
    {
        SetReplacement(step_.replaced, L"");
        if (foreground_ != nullptr)
            DestroyWindow(foreground_);
    }

    // The ink of "ウィンドウが作成できません" in the box of a preview with no parent window, once
    // two looks in a row agree (the box paints a moment after it shows).
    Ink BoxText()
    {
        SaverProcess saver("/p 12345");
        EXPECT_TRUE(saver.started());
        HWND box = WaitForDialog(L"初期化エラー", kStartMs);
        EXPECT_NE(box, nullptr) << "no message box";
        if (box == nullptr)
            return {};
        EXPECT_EQ(MessageBoxText(box), L"ウィンドウが作成できません");
        Ink ink, last;
        WaitPumping([&] {
            last = ink;
            ink = InkOf(GetDlgItem(box, 0xFFFF));
            return ink.Shapes() > 0 && ink == last;
        }, kEndMs);
        EXPECT_TRUE(PressDialogButton(box, IDOK, kEndMs));
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
        return ink;
    }

    FontStep step_;
    HWND foreground_ = nullptr;
};

TEST_F(SaverMessageFontTest, WithoutTheReadmesStepEveryCharacterIsTheSameBoxAndWithItTheCharactersShow)
{
    const int characters = 13;  // ウィンドウが作成できません
    const Ink tofu = BoxText();
    // As the README says: a row of identical narrow boxes, a few shapes of column (their sides,
    // their tops and bottoms).
    EXPECT_GT(tofu.Shapes(), 0) << "no text in the box";
    EXPECT_LE(tofu.Shapes(), 4) << "more than boxes without the step";

    ASSERT_TRUE(SetReplacement(step_.replaced, step_.replacement));
    const Ink glyphs = BoxText();
    // Full-width characters, each its own shape: as wide as the text is tall, at least in the
    // sum, and many more shapes of column than the boxes had.
    const int rows = 12;  // the dialog font's height at 96 DPI, from 11 to 13 pixels
    EXPECT_GE(glyphs.Width(), characters * rows * 3 / 4)
        << "drawn " << glyphs.Width() << " pixels wide, the boxes " << tofu.Width();
    EXPECT_GE(glyphs.Shapes(), 3 * tofu.Shapes() + 10)
        << glyphs.Shapes() << " shapes of column, the boxes " << tofu.Shapes();
}

}  // namespace
