#pragma once
// The options a usage text lists, as the manual pages' and the README's tests read them.
#include <regex>
#include <set>
#include <string>

// The first word of each line that starts with spaces and a dash.
inline std::set<std::string> UsageOptions(const std::string& usage)
{
    std::set<std::string> options;
    const std::regex line("(^|\n) +(-{1,2}[a-z][a-z-]*)");
    for (std::sregex_iterator it(usage.begin(), usage.end(), line), end; it != end; ++it)
        options.insert((*it)[2]);
    return options;
}
