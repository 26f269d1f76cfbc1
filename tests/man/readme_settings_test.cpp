// The README's one table of settings ("## Settings") names every option that each program's usage
// text lists, in backquotes as it is typed, so that the table stays the whole list when an option
// is added.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "idle/idle_options.h"
#include "render/render_options.h"
#include "test_files.h"
#include "usage_options.h"
#include "wayland/options.h"
#include "xsaver/options.h"
#include "xscreensaver_list/usage.h"

namespace {

// The README's section from its heading to the next one of the same level.
std::string Section(const std::string& text, const std::string& heading)
{
    const std::size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return "";
    const std::size_t end = text.find("\n## ", start + heading.size() + 2);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Whether `option` stands in backquotes at the start of a code span: `-delay USECS`, `-root`.
bool Named(const std::string& section, const std::string& option)
{
    const std::string start = "`" + option;
    for (std::size_t at = section.find(start); at != std::string::npos; at = section.find(start, at + 1)) {
        const char next = section[at + start.size()];
        if (next == '`' || next == ' ')
            return true;
    }
    return false;
}

TEST(ReadmeSettings, NameEveryOptionOfEveryProgramsUsageText)
{
    const std::string settings = Section(ReadWholeFile(TOVAN_README), "## Settings");
    ASSERT_FALSE(settings.empty()) << "no \"## Settings\" section in the README";
    const struct {
        const char* program;
        const char* usage;
    } programs[] = {
        {"tovan", kSaverUsage},
        {"tovan-wayland", kWaylandUsage},
        {"tovan-render", kRenderUsage},
        {"tovan-add-to-xscreensaver", kAddToXscreensaverUsage},
        {"tovan-gnome-idle", kIdleUsage},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.program);
        const std::set<std::string> options = UsageOptions(program.usage);
        EXPECT_GE(options.size(), 3u) << "the usage text's options were not found";
        for (const std::string& option : options)
            EXPECT_TRUE(Named(settings, option)) << option << " is not in the README's settings";
    }
}

}  // namespace
