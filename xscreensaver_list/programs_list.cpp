#include "xscreensaver_list/programs_list.h"

#include <vector>

namespace {

const char kSpace[] = " \t";

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Whether the line goes on on the next one: a backslash at its very end, as XScreenSaver reads it.
bool Continues(const std::string& line)
{
    return !line.empty() && line.back() == '\\';
}

// The resource a line starts ("programs", "mode"...), or "" for a comment or no resource.
std::string ResourceOf(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(kSpace);
    if (first == std::string::npos || line[first] == '#' || line[first] == '!')
        return "";
    const std::size_t colon = line.find(':', first);
    if (colon == std::string::npos)
        return "";
    const std::string name = line.substr(first, colon - first);
    return name.find_first_of(kSpace) == std::string::npos ? name : "";
}

// Whether one entry of the list runs a program whose file is named tovan. An entry is
// [-] [VISUAL:] ["NAME"] COMMAND ARGS...: a leading - disables it, a word ending in a colon
// names the visual, a quoted text names it in the dialog.
bool EntryIsTovan(std::string entry)
{
    entry = Trimmed(entry);
    if (!entry.empty() && entry[0] == '-')
        entry = Trimmed(entry.substr(1));
    const std::size_t word = entry.find_first_of(kSpace);
    if (word != std::string::npos && word > 0 && entry[word - 1] == ':')
        entry = Trimmed(entry.substr(word));
    if (!entry.empty() && entry[0] == '"') {
        const std::size_t close = entry.find('"', 1);
        entry = close == std::string::npos ? "" : Trimmed(entry.substr(close + 1));
    }
    const std::string command = entry.substr(0, entry.find_first_of(kSpace));
    const std::size_t slash = command.rfind('/');
    return command.substr(slash == std::string::npos ? 0 : slash + 1) == "tovan";
}

// The line where the resource `name` starts, skipping the lines that continue another's value;
// lines.size() when there is none.
std::size_t FindResource(const std::vector<std::string>& lines, const std::string& name)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (ResourceOf(lines[i]) == name)
            return i;
        while (i < lines.size() && Continues(lines[i]))
            ++i;
    }
    return lines.size();
}

// The value of the `programs:` resource at `at`, its lines joined as XScreenSaver joins them.
std::string ProgramsValue(const std::vector<std::string>& lines, std::size_t at)
{
    std::string value;
    for (std::size_t i = at; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        value += Continues(line) ? line.substr(0, line.size() - 1) : line;
        if (!Continues(line))
            break;
    }
    return value.substr(value.find(':') + 1);
}

// Sets `name:` to `value` where the resource is, or adds it at the end.
void SetResource(std::vector<std::string>& lines, const std::string& name, const std::string& value)
{
    const std::string line = name + ":" + (name.size() < 7 ? "\t\t" : "\t") + value;
    const std::size_t at = FindResource(lines, name);
    if (at == lines.size()) {
        lines.push_back(line);
        return;
    }
    // A value continued on further lines (no such file writes one) goes with it.
    std::size_t end = at;
    while (end + 1 < lines.size() && Continues(lines[end]))
        ++end;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                lines.begin() + static_cast<std::ptrdiff_t>(end) + 1);
    lines[at] = line;
}

}  // namespace

bool ProgramsListHasTovan(const std::string& text)
{
    const std::vector<std::string> lines = SplitLines(text);
    const std::size_t at = FindResource(lines, "programs");
    if (at == lines.size())
        return false;
    const std::string value = ProgramsValue(lines, at);
    // Entries end with the two characters \n.
    for (std::size_t start = 0; start <= value.size();) {
        std::size_t end = value.find("\\n", start);
        if (end == std::string::npos)
            end = value.size();
        if (EntryIsTovan(value.substr(start, end - start)))
            return true;
        start = end + 2;
    }
    return false;
}

ProgramsListEdit AddTovanToPrograms(const std::string& text, const std::string& program)
{
    ProgramsListEdit edit;
    if (ProgramsListHasTovan(text)) {
        edit.text = text;
        return edit;
    }
    std::vector<std::string> lines = SplitLines(text);
    const std::string entry = "\"Tovan\"  " + program + " -root  \\n";
    const std::size_t at = FindResource(lines, "programs");
    if (at == lines.size()) {
        lines.push_back("programs:\t" + entry);
    } else {
        const std::string& line = lines[at];
        const std::string rest = Trimmed(line.substr(line.find(':') + 1));
        if (rest.empty()) {
            lines[at] = "programs:\t" + entry;  // an empty list
        } else if (rest == "\\") {
            // The list starts on the next line, as xscreensaver-settings writes it.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, "\t\t\t\t" + entry + "\t\\");
        } else {
            // The first entry on the resource's own line: tovan's goes before it.
            lines[at] = "programs:\t" + entry + "\t\\";
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, "\t\t\t\t" + rest);
        }
    }
    SetResource(lines, "mode", "one");
    SetResource(lines, "selected", "0");
    for (const std::string& line : lines)
        edit.text += line + "\n";
    edit.changed = true;
    return edit;
}
