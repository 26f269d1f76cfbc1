// The lines the manual page and the README give to choose the wallpaper for the lock screen, to
// set one of its settings and to go back, run as they stand with kwriteconfig5 in a home of the
// test's own: each leaves kscreenlockerrc as the greeter reads it (greeter_test.cpp starts the
// greeter on such a file).
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "temp_dir.h"
#include "test_files.h"

namespace {

// The kwriteconfig5 commands of the page's examples (.EX to .EE), continuation lines joined and
// the roff escapes read as the page shows them.
std::vector<std::string> PageCommands(const std::string& page)
{
    std::vector<std::string> commands;
    std::istringstream lines(page);
    std::string line, command;
    bool example = false;
    while (std::getline(lines, line)) {
        if (line == ".EX") {
            example = true;
        } else if (line == ".EE") {
            example = false;
        } else if (example) {
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\-", "-"},
                                           {"\\(aq", "'"}, {"\\e", "\\"}})
                for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
                    line.replace(at, from.size(), to);
            const bool continued = !line.empty() && line.back() == '\\';
            command += continued ? line.substr(0, line.size() - 1) : line;
            if (!continued) {
                if (command.compare(0, 13, "kwriteconfig5") == 0)
                    commands.push_back(command);
                command.clear();
            }
        }
    }
    return commands;
}

// The README's kwriteconfig5 commands: its indented lines and its backquoted ones.
std::vector<std::string> ReadmeCommands(const std::string& readme)
{
    std::vector<std::string> commands;
    const std::regex command("(?:\n    |`)(kwriteconfig5 --file kscreenlockerrc [^`\n]*)");
    for (std::sregex_iterator it(readme.begin(), readme.end(), command), end; it != end; ++it)
        commands.push_back((*it)[1]);
    return commands;
}

struct Expected {
    const char* does;   // what the command is for, found in it
    const char* holds;  // what kscreenlockerrc then holds, or "" where...
    bool present;       // ...it holds it, or no longer holds it
};

void RunInOrder(const std::vector<std::string>& commands)
{
    const Expected expected[] = {
        {"--key WallpaperPlugin org.tovan.spirals", "[Greeter]\nWallpaperPlugin=org.tovan.spirals\n", true},
        {"--key Seed", "[Greeter][Wallpaper][org.tovan.spirals][General]\nSeed=", true},
        {"--key WallpaperPlugin --delete", "WallpaperPlugin=", false},
    };
    TempDir home;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.does);
        const std::string* found = nullptr;
        for (const std::string& command : commands)
            if (command.find(e.does) != std::string::npos)
                found = &command;
        if (found == nullptr) {
            // A README without the settings' line sends the reader to the page.
            if (std::string(e.does) == "--key Seed")
                continue;
            ADD_FAILURE() << "no command that does it";
            continue;
        }
        const std::string shell = "HOME='" + home.Path() + "' " + *found;
        ASSERT_EQ(std::system(shell.c_str()), 0) << shell;
        const std::string file = ReadWholeFile(home / ".config/kscreenlockerrc");
        EXPECT_EQ(file.find(e.holds) != std::string::npos, e.present) << file;
    }
}

#define SKIP_WITHOUT_KWRITECONFIG()                                                               \
    if (access("/usr/bin/kwriteconfig5", X_OK) != 0)                                            \
    GTEST_SKIP() << "not installed: kwriteconfig5 (scripts/install-deps.sh test installs libkf5config-bin)"

TEST(ChoosingTheWallpaper, TheManualPagesLinesChooseItSetASettingAndGoBack)
{
    SKIP_WITHOUT_KWRITECONFIG();
    const std::vector<std::string> commands = PageCommands(ReadWholeFile(TOVAN_WALLPAPER_PAGE));
    ASSERT_EQ(commands.size(), 3u);
    RunInOrder(commands);
}

TEST(ChoosingTheWallpaper, TheReadmesLinesChooseItAndGoBack)
{
    SKIP_WITHOUT_KWRITECONFIG();
    const std::vector<std::string> commands = ReadmeCommands(ReadWholeFile(TOVAN_README));
    ASSERT_GE(commands.size(), 2u);
    RunInOrder(commands);
}

// Every setting of main.xml is described on the page, as the tag of its paragraph.
TEST(ChoosingTheWallpaper, TheManualPageDescribesEverySetting)
{
    const std::string xml = ReadWholeFile(TOVAN_MAIN_XML), page = ReadWholeFile(TOVAN_WALLPAPER_PAGE);
    const std::regex entry("<entry name=\"([A-Za-z]+)\"");
    int settings = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), entry), end; it != end; ++it, ++settings)
        EXPECT_NE(page.find("\n.TP\n.B " + (*it)[1].str() + "\n"), std::string::npos) << (*it)[1];
    EXPECT_EQ(settings, 4);
}

}  // namespace
