// The manual pages: they render without a warning, carry the project's version, describe every
// option the programs' own usage texts list, and cmake --install puts them, gzipped, where man
// looks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "idle/idle_options.h"
#include "package/command.h"
#include "render/render_options.h"
#include "test_files.h"
#include "usage_options.h"
#include "tovan_version.h"
#include "wayland/options.h"
#include "xsaver/options.h"
#include "xscreensaver_list/usage.h"

namespace {

struct Page {
    const char* file;     // in the build's man/ folder
    const char* section;  // its man section
    const char* usage;    // the program's usage text
    std::size_t options;  // at least this many options in it: the usage text's parse found them
};

const Page kPages[] = {
    {"tovan.6", "6", kSaverUsage, 6},
    {"tovan-wayland.6", "6", kWaylandUsage, 6},
    {"tovan-render.1", "1", kRenderUsage, 6},
    {"tovan-add-to-xscreensaver.1", "1", kAddToXscreensaverUsage, 3},
    {"tovan-gnome-idle.6", "6", kIdleUsage, 3},
};

std::string PagePath(const Page& page)
{
    return std::string(TOVAN_MAN_DIR) + "/" + page.file;
}

// Whether a line of the page starts with `option` in bold (.B, .BI or .BR), as the tag of the
// paragraph that describes it.
bool Tagged(const std::string& text, const std::string& option)
{
    for (const char* macro : {"\n.B ", "\n.BI ", "\n.BR "}) {
        const std::string start = macro + option;
        for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
            const char next = text[at + start.size()];
            if (next == ' ' || next == '\n')
                return true;
        }
    }
    return false;
}

TEST(ManPages, RenderWithoutAWarningInGroffAndMandoc)
{
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.file);
        const std::string path = Quoted(PagePath(page));
        for (const std::string& lint : {"groff -ww -z -man " + path, "mandoc -T lint " + path}) {
            const CommandRun run = RunShell(lint);
            EXPECT_EQ(run.status, 0) << lint << "\n" << run.output;
            EXPECT_EQ(run.output, "") << lint;
        }
    }
}

TEST(ManPages, CarryTheProjectsVersionInTheirTitleLine)
{
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.file);
        const std::string text = ReadWholeFile(PagePath(page));
        std::smatch title;
        ASSERT_TRUE(std::regex_search(text, title, std::regex("\n\\.TH [^ ]+ ([0-9]) \"[^\"]+\" \"([^\"]+)\"")));
        EXPECT_EQ(title[1], page.section);
        EXPECT_EQ(title[2], std::string("tovan ") + TOVAN_VERSION);
        EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder left unfilled";
        EXPECT_NE(text.find(std::string("\\(lqtovan ") + TOVAN_VERSION + "\\(rq"), std::string::npos)
            << "what --version prints";
    }
}

TEST(ManPages, DescribeEveryOptionOfTheUsageText)
{
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.file);
        const std::string text = ReadWholeFile(PagePath(page));
        const std::set<std::string> options = UsageOptions(page.usage);
        EXPECT_GE(options.size(), page.options);
        for (const std::string& option : options) {
            // man escapes the minus signs; the page may give an option with one dash or two
            // (the saver takes either).
            std::string escaped;
            for (char c : option.substr(option.find_first_not_of('-')))
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_TRUE(Tagged(text, "\\-" + escaped) || Tagged(text, "\\-\\-" + escaped))
                << option;
        }
        EXPECT_TRUE(Tagged(text, "\\-\\-version"));
    }
}

TEST(ManPages, CmakeInstallPutsThemGzippedInTheirSections)
{
    char pattern[] = "/tmp/tovan-man-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string prefix = pattern;
    const CommandRun install = RunShell(Quoted(TOVAN_CMAKE) + " --install " +
                                        Quoted(TOVAN_BUILD_DIR) + " --prefix " + Quoted(prefix));
    ASSERT_EQ(install.status, 0) << install.output;
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.file);
        const std::string installed =
            prefix + "/share/man/man" + page.section + "/" + page.file + ".gz";
        const CommandRun unzipped = RunShell("gzip -dc " + Quoted(installed), false);
        EXPECT_EQ(unzipped.status, 0);
        EXPECT_EQ(unzipped.output, ReadWholeFile(PagePath(page)));
    }
    RunShell("rm -rf " + Quoted(prefix));
}

}  // namespace
