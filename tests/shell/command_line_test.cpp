// ParseCommandLine: the switch table's order, substring search and atol's reading of the handle.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "shell/command_line.h"
#include "shell/saver_globals.h"

namespace {

// A mode the parser never sets, to see that "no switch" leaves the mode alone.
const std::int16_t kUntouched = 77;
// In the expected handles: "the foreground window".
const INT_PTR kForeground = -0x7777;

class CommandLineTest : public ::testing::Test {
protected:
    // A foreground window of our own, so "the foreground window" is not simply NULL.
    void SetUp() override
    {
        // The handle is kept because the cases that expect kForeground are compared with it.
        window_ = CreateWindowExA(0, "STATIC", "foreground", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        // Windows may refuse this request, so the next line asks which window really is in front;
        // otherwise the kForeground cases would fail for a reason outside the parser.
        SetForegroundWindow(window_);
        ASSERT_EQ(GetForegroundWindow(), window_);
    }
    // Runs even when SetUp stopped early; DestroyWindow on a null handle just fails.
    void TearDown() override { DestroyWindow(window_); }

    HWND window_ = nullptr;
};

// The result is 0 for an empty text or a switch that was found, and 1 when nothing matched. The
// handle is a plain number, except kForeground.
struct ParseCase {
    const char* text;
    int result;
    std::int16_t mode;
    INT_PTR handle;
};

TEST_F(CommandLineTest, SelectsTheModeOfTheEarliestTableEntryAndReadsTheHandleAsAtolDoes)
{
    // Table order beats text order: "/s 20 /p 10" is a preview with 10, and "/c 5 -c 7" reads 7
    // because "-c" is tried before "/c". For one entry the first occurrence counts, so "/p 1 /p 2"
    // gives 1. A number that reads as 0, as in "/p0" or "/p:300", becomes the foreground window,
    // but an empty or unmatched text leaves a null handle.
    const ParseCase cases[] = {
        {"", 0, ModeConfigure, 0},
        {"/x", 1, kUntouched, 0},
        {"x", 1, kUntouched, 0},
        {"s", 1, kUntouched, 0},
        {"\\s", 1, kUntouched, 0},
        {"abc-sxyz", 0, ModeSaver, kForeground},
        {"/s", 0, ModeSaver, kForeground},
        {"/p 300", 0, ModePreview, 300},
        {"/p300", 0, ModePreview, 300},
        {"/p", 0, ModePreview, kForeground},
        {"/p0", 0, ModePreview, kForeground},
        {"/p:300", 0, ModePreview, kForeground},
        {"/p \t\n\v\f\r 42", 0, ModePreview, 42},
        {"/p +42", 0, ModePreview, 42},
        {"/p -42", 0, ModePreview, -42},
        {"/p 12abc", 0, ModePreview, 12},
        {"/p - 12", 0, ModePreview, kForeground},
        {"/a 500", 0, ModeChangePassword, 500},
        {"/A:500", 0, ModeChangePassword, kForeground},
        {"/c 5 -c 7", 0, ModeConfigure, 7},
        {"/p 10 /s 20", 0, ModePreview, 10},
        {"/s 20 /p 10", 0, ModePreview, 10},
        {"/s /c", 0, ModeConfigure, kForeground},
        {"/a 1 /S 2", 0, ModeSaver, 2},
        {"/p 1 /p 2", 0, ModePreview, 1},
        {"-P 3 /p 4", 0, ModePreview, 3},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string("command line \"") + c.text + "\"");
        std::int16_t mode = kUntouched;
        // A start value that no case expects, so a null result proves that the parser wrote the
        // handle even when it returned 1.
        HWND handle = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
        EXPECT_EQ(ParseCommandLine(c.text, &handle, &mode), c.result);
        EXPECT_EQ(mode, c.mode);
        // The window exists only at run time, so its marker in the table is swapped for the real
        // handle here.
        const HWND expected = c.handle == kForeground ? window_ : reinterpret_cast<HWND>(c.handle);
        EXPECT_EQ(handle, expected);
    }
}

TEST_F(CommandLineTest, EveryLetterInEitherCaseBehindEitherMarkSelectsItsMode)
{
    const struct {
        char letter;
        std::int16_t mode;
    } letters[] = {{'c', ModeConfigure}, {'C', ModeConfigure}, {'p', ModePreview},
                   {'P', ModePreview},   {'s', ModeSaver},     {'S', ModeSaver},
                   {'a', ModeChangePassword}, {'A', ModeChangePassword}};
    for (char mark : {'-', '/'}) {
        for (const auto& l : letters) {
            // The leading "x " puts the switch inside the text, as in "x -c 123", so it has to be
            // found by search; the number behind it must still be read.
            const std::string text = std::string("x ") + mark + l.letter + " 123";
            SCOPED_TRACE(text);
            std::int16_t mode = kUntouched;
            HWND handle = nullptr;
            EXPECT_EQ(ParseCommandLine(text.c_str(), &handle, &mode), 0);
            EXPECT_EQ(mode, l.mode);
            EXPECT_EQ(handle, reinterpret_cast<HWND>(static_cast<INT_PTR>(123)));
        }
    }
}

}  // namespace
