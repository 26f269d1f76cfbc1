// The Windows release zip in dist/: both savers, each a program of its own bitness carrying the
// application manifest, the licence and the install text, with Windows line ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "package/command.h"
#include "temp_dir.h"
#include "test_files.h"
#include "tovan_version.h"

namespace {

const std::string kZip = TOVAN_ZIP;

class WindowsZip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(kZip)) << kZip << " is not there: run scripts/package.sh first";
    }
    static std::string Member(const std::string& name)
    {
        return RunShell("unzip -p " + Quoted(kZip) + " " + Quoted(name), false).output;
    }
};

// The machine field of a PE file's COFF header, or 0 when it is no PE file.
unsigned PeMachine(const std::string& bytes)
{
    if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0)
        return 0;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    const std::size_t pe = byte(0x3c) | byte(0x3d) << 8 | byte(0x3e) << 16 | byte(0x3f) << 24;
    if (pe + 6 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
        return 0;
    return byte(pe + 4) | byte(pe + 5) << 8;
}

// Text with every line ending in CRLF, from text with LF line ends.
std::string WithCrlf(const std::string& text)
{
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

TEST_F(WindowsZip, HoldsBothSaversTheLicenceAndTheInstallTextAndNothingElse)
{
    std::set<std::string> names;
    std::istringstream lines(RunShell("unzip -Z1 " + Quoted(kZip), false).output);
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    EXPECT_EQ(names, (std::set<std::string>{"tovan.scr", "tovan64.scr", "LICENSE.txt", "INSTALL.txt"}));
    const CommandRun test = RunShell("unzip -tq " + Quoted(kZip));
    EXPECT_EQ(test.status, 0) << test.output;
}

TEST_F(WindowsZip, TheSaversAre32And64BitProgramsWithTheManifest)
{
    const struct {
        const char* name;
        unsigned machine;
    } savers[] = {
        {"tovan.scr", 0x14c},     // IMAGE_FILE_MACHINE_I386
        {"tovan64.scr", 0x8664},  // IMAGE_FILE_MACHINE_AMD64
    };
    for (const auto& saver : savers) {
        SCOPED_TRACE(saver.name);
        const std::string bytes = Member(saver.name);
        EXPECT_EQ(PeMachine(bytes), saver.machine);
        // Resources are stored as they are: the manifest's text is in the file.
        for (const char* text : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>",
                                 "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                                 "level=\"asInvoker\""})
            EXPECT_NE(bytes.find(text), std::string::npos) << text;
    }
}

TEST_F(WindowsZip, TheLicenceAndTheInstallTextHaveWindowsLineEnds)
{
    EXPECT_EQ(Member("LICENSE.txt"), WithCrlf(ReadWholeFile(TOVAN_LICENSE)));
    const std::string install = Member("INSTALL.txt");
    EXPECT_NE(install.find(std::string("Tovan ") + TOVAN_VERSION), std::string::npos);
    for (const char* needed : {"Right-click", "choose Install", "C:\\Windows\\System32",
                               "C:\\Windows\\SysWOW64", "tovan.scr", "tovan64.scr", "LICENSE.txt"})
        EXPECT_NE(install.find(needed), std::string::npos) << needed;
    // Every line ends in CRLF: no bare LF.
    for (std::size_t at = install.find('\n'); at != std::string::npos; at = install.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && install[at - 1] == '\r') << "a bare line feed at " << at;
}

}  // namespace
