#pragma once
// The README's table of installed files ("What is installed"): every row whose first cell is a
// path in backquotes, `/usr/...`. The package and `cmake --install` are checked against it, so
// that the one list a user reads stays the list of what is installed.
#include <set>
#include <sstream>
#include <string>

#include "test_files.h"

// The heading above the table; the table is the first one below it.
inline const char kInstalledFilesHeading[] = "## What is installed";

// The paths of the table's rows, as the package installs them (prefix /usr). Empty when the
// README has no such table.
inline std::set<std::string> ReadmeInstalledFiles(const std::string& readme)
{
    std::set<std::string> files;
    const std::string text = ReadWholeFile(readme);
    const std::size_t heading = text.find(std::string("\n") + kInstalledFilesHeading + "\n");
    if (heading == std::string::npos)
        return files;
    std::istringstream lines(text.substr(heading + 1));
    std::string line;
    std::getline(lines, line);  // the heading
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0)
            break;  // the next section
        if (line.rfind("|", 0) != 0) {
            if (inTable)
                break;  // the table has ended
            continue;
        }
        inTable = true;
        if (line.rfind("| `/", 0) != 0)
            continue;  // the header and the rule under it
        const std::size_t end = line.find('`', 3);
        if (end != std::string::npos)
            files.insert(line.substr(3, end - 3));
    }
    return files;
}

// What is in one set and not the other, one name a line, for a failure that names the files.
inline std::string Missing(const std::set<std::string>& from, const std::set<std::string>& in)
{
    std::string missing;
    for (const std::string& file : from)
        if (in.count(file) == 0)
            missing += "  " + file + "\n";
    return missing;
}
