#include "xscreensaver_list/programs_list.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

const char kBlank[] = " \t\r";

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

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whether the line goes on on the next one: a backslash as its very last byte (one before a
// carriage return does not count, as XScreenSaver reads it).
bool Continues(const std::string& line)
{
    return !line.empty() && line.back() == '\\';
}

// The resource a line starts ("programs", "mode"...), or "" for a comment or no resource.
std::string ResourceOf(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(kBlank);
    if (first == std::string::npos || line[first] == '#' || line[first] == '!')
        return "";
    const std::size_t colon = line.find(':', first);
    if (colon == std::string::npos)
        return "";
    const std::string name = line.substr(first, colon - first);
    return name.find_first_of(kBlank) == std::string::npos ? name : "";
}

// The lines where the resource `name` starts, skipping the lines that continue another's value.
std::vector<std::size_t> FindResource(const std::vector<std::string>& lines, const std::string& name)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (SameName(ResourceOf(lines[i]), name))
            found.push_back(i);
        while (i < lines.size() && Continues(lines[i]))
            ++i;
    }
    return found;
}

// The last line of the value that starts at `at`.
std::size_t ValueEnd(const std::vector<std::string>& lines, std::size_t at)
{
    while (at + 1 < lines.size() && Continues(lines[at]))
        ++at;
    return at;
}

// The value of the last `name:`, its lines joined, without blanks at its ends; "" where unset.
std::string LastValue(const std::vector<std::string>& lines, const std::string& name)
{
    const std::vector<std::size_t> at = FindResource(lines, name);
    if (at.empty())
        return "";
    std::string value;
    for (std::size_t i = at.back(); i <= ValueEnd(lines, at.back()); ++i)
        value += Continues(lines[i]) ? lines[i].substr(0, lines[i].size() - 1) : lines[i];
    return Trimmed(value.substr(value.find(':') + 1));
}

// Whether one entry of the list runs a program whose file is named tovan. An entry is
// [-] [VISUAL:] ["NAME"] COMMAND ARGS...: a leading - disables it, a word ending in a colon
// names the visual, a quoted text names it in the dialog.
bool EntryIsTovan(std::string entry)
{
    entry = Trimmed(entry);
    if (!entry.empty() && entry[0] == '-')
        entry = Trimmed(entry.substr(1));
    const std::size_t word = entry.find_first_of(kBlank);
    if (word != std::string::npos && word > 0 && entry[word - 1] == ':')
        entry = Trimmed(entry.substr(word));
    if (!entry.empty() && entry[0] == '"') {
        const std::size_t close = entry.find('"', 1);
        entry = close == std::string::npos ? "" : Trimmed(entry.substr(close + 1));
    }
    const std::string command = entry.substr(0, entry.find_first_of(kBlank));
    const std::size_t slash = command.rfind('/');
    return command.substr(slash == std::string::npos ? 0 : slash + 1) == "tovan";
}

// An entry of the last `programs:` value: where its text lies in the file's lines, as pieces
// (one a line it spans), each [from, to) of that line, the ending \n with it.
struct Piece {
    std::size_t line, from, to;
};
struct Entry {
    std::vector<Piece> pieces;
    std::string text;
};

// The entries of the last `programs:` value, blank ones left out, in the daemon's order.
std::vector<Entry> ProgramEntries(const std::vector<std::string>& lines)
{
    std::vector<Entry> entries;
    const std::vector<std::size_t> found = FindResource(lines, "programs");
    if (found.empty())
        return entries;
    const std::size_t at = found.back();
    Entry entry;
    auto close = [&]() {
        if (!Trimmed(entry.text).empty())
            entries.push_back(entry);
        entry = Entry();
    };
    for (std::size_t i = at; i <= ValueEnd(lines, at); ++i) {
        const std::string& line = lines[i];
        const std::size_t end = Continues(line) ? line.size() - 1 : line.size();
        // On the resource's own line the blanks after the colon stay with it.
        std::size_t from = i == at ? std::min(end, line.find_first_not_of(kBlank, line.find(':') + 1)) : 0;
        std::size_t start = from;
        while (from < end) {
            if (line.compare(from, 2, "\\n") == 0 && from + 1 < end) {
                entry.text += line.substr(start, from - start);
                entry.pieces.push_back({i, start, from + 2});
                close();
                from += 2;
                start = from;
            } else {
                ++from;
            }
        }
        if (start < end) {
            entry.text += line.substr(start, end - start);
            entry.pieces.push_back({i, start, end});
        }
    }
    close();
    return entries;
}

// The index a `selected:` value names where it is a plain decimal number (no sign, no leading
// zero, a few digits), else -1.
long PlainIndex(const std::string& value)
{
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos ||
        (value[0] == '0' && value.size() > 1))
        return -1;
    return std::stol(value);
}

TovanInList FindTovanIn(const std::vector<std::string>& lines)
{
    TovanInList found;
    const std::vector<Entry> entries = ProgramEntries(lines);
    for (std::size_t i = 0; i < entries.size() && found.index < 0; ++i)
        if (EntryIsTovan(entries[i].text))
            found.index = static_cast<int>(i);
    if (found.index < 0 || !SameName(LastValue(lines, "mode"), "one"))
        return found;
    // Only a number written plainly counts: the daemon takes 0x1 as 1 and may take 010 as 8.
    const long index = PlainIndex(LastValue(lines, "selected"));
    found.chosen = index >= 0 && index < static_cast<long>(entries.size()) &&
                   EntryIsTovan(entries[static_cast<std::size_t>(index)].text);
    return found;
}

// Sets every `name:` to `value` (the last one is the one that counts; the others say the same), or
// adds it at the end. A line that ended in a carriage return keeps it.
void SetResource(std::vector<std::string>& lines, const std::string& name, const std::string& value)
{
    const std::string line = name + ":" + (name.size() < 7 ? "\t\t" : "\t") + value;
    const std::vector<std::size_t> found = FindResource(lines, name);
    if (found.empty()) {
        lines.push_back(line);
        return;
    }
    for (auto at = found.rbegin(); at != found.rend(); ++at) {
        // A value continued on further lines (no such file writes one) goes with it.
        const std::size_t end = ValueEnd(lines, *at);
        const bool cr = !lines[end].empty() && lines[end].back() == '\r';
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at) + 1,
                    lines.begin() + static_cast<std::ptrdiff_t>(end) + 1);
        lines[*at] = line + (cr ? "\r" : "");
    }
}

// Puts tovan's entry first in the last `programs:` value, or makes one.
void PutTovanFirst(std::vector<std::string>& lines, const std::string& program)
{
    const std::string entry = "\"Tovan\"  " + program + " -root  \\n";
    const std::vector<std::size_t> found = FindResource(lines, "programs");
    if (found.empty()) {
        lines.push_back("programs:\t" + entry);
        return;
    }
    const std::size_t at = found.back();
    const std::string& line = lines[at];
    const std::string raw = line.substr(line.find(':') + 1);
    const std::string rest = Trimmed(raw);
    if (rest.empty()) {
        lines[at] = "programs:\t" + entry;  // an empty list
    } else if (rest == "\\" && Continues(line)) {
        // The list starts on the next line, as xscreensaver-settings writes it.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, "\t\t\t\t" + entry + "\t\\");
    } else {
        // The first entry on the resource's own line: tovan's goes before it.
        lines[at] = "programs:\t" + entry + "\t\\";
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     "\t\t\t\t" + raw.substr(raw.find_first_not_of(" \t")));
    }
}

// Takes the entries out of the lines; a line of the value that only they made blank goes (the
// first, the resource's own, stays), and where the value's last line went, the line before it
// ends the value.
void TakeOut(std::vector<std::string>& lines, const std::vector<Entry>& out)
{
    const std::size_t at = FindResource(lines, "programs").back();
    const std::size_t end = ValueEnd(lines, at);
    // From the last piece back, so that the earlier ones stay where they were found.
    std::vector<Piece> pieces;
    for (const Entry& entry : out)
        pieces.insert(pieces.end(), entry.pieces.begin(), entry.pieces.end());
    std::vector<bool> touched(lines.size(), false);
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        lines[piece->line].erase(piece->from, piece->to - piece->from);
        touched[piece->line] = true;
    }
    for (std::size_t i = end; i > at; --i) {
        if (!touched[i])
            continue;  // a blank line the file had, such as the one that ends the dialog's list
        const std::string& line = lines[i];
        const std::string content = Continues(line) ? line.substr(0, line.size() - 1) : line;
        if (!Trimmed(content).empty())
            continue;
        const bool last = !Continues(line);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        if (last) {
            std::string& before = lines[i - 1];
            before.erase(before.size() - 1);  // its backslash would join the line after the value
            before.erase(before.find_last_not_of(" \t") + 1);
        }
    }
}

}  // namespace

TovanInList FindTovan(const std::string& text)
{
    return FindTovanIn(SplitLines(text));
}

ProgramsListEdit AddTovanToPrograms(const std::string& text, const std::string& program)
{
    ProgramsListEdit edit;
    edit.text = text;
    std::vector<std::string> lines = SplitLines(text);
    TovanInList tovan = FindTovanIn(lines);
    if (tovan.chosen)
        return edit;
    edit.result = tovan.index < 0 ? ProgramsListEdit::kAdded : ProgramsListEdit::kChosen;
    if (tovan.index < 0)
        PutTovanFirst(lines, program);
    tovan = FindTovanIn(lines);
    SetResource(lines, "mode", "one");
    SetResource(lines, "selected", std::to_string(tovan.index));
    if (!FindTovanIn(lines).chosen) {
        edit.result = ProgramsListEdit::kUnreadable;
        return edit;
    }
    edit.text = Joined(lines);
    return edit;
}

ProgramsListEdit RemoveTovanFromPrograms(const std::string& text)
{
    ProgramsListEdit edit;
    edit.text = text;
    std::vector<std::string> lines = SplitLines(text);
    const TovanInList tovan = FindTovanIn(lines);
    if (tovan.index < 0)
        return edit;
    const std::vector<Entry> entries = ProgramEntries(lines);
    std::vector<Entry> out;
    for (const Entry& entry : entries)
        if (EntryIsTovan(entry.text))
            out.push_back(entry);
    // The chosen program's index once tovan's entries before it are gone.
    const long index = PlainIndex(LastValue(lines, "selected"));
    long before = 0;
    for (std::size_t i = 0; i < entries.size() && static_cast<long>(i) < index; ++i)
        before += EntryIsTovan(entries[i].text);
    TakeOut(lines, out);
    if (tovan.chosen) {
        SetResource(lines, "mode", "random");
        edit.result = ProgramsListEdit::kRemovedChosen;
    } else {
        if (index >= 0 && before > 0)
            SetResource(lines, "selected", std::to_string(index - before));
        edit.result = ProgramsListEdit::kRemoved;
    }
    if (FindTovanIn(lines).index >= 0 || ProgramEntries(lines).size() != entries.size() - out.size()) {
        edit.result = ProgramsListEdit::kUnreadable;
        return edit;
    }
    edit.text = Joined(lines);
    return edit;
}
