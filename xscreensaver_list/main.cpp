// tovan-add-to-xscreensaver: puts tovan first in XScreenSaver's list in ~/.xscreensaver and
// chooses it as the one screen saver, keeping every other line of the file; with --remove, takes
// it out again. The file is written through output_file/: whole or not at all, the same file
// with its owner, mode, links and attributes; a device, a pipe or the like is refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/shown_value.h"
#include "output_file/interrupt_cleanup.h"
#include "output_file/output_file.h"
#include "output_file/output_target.h"
#include "saver/standard_output.h"
#include "tovan_version.h"
#include "xscreensaver_list/programs_list.h"
#include "xscreensaver_list/settings_read.h"
#include "xscreensaver_list/usage.h"

namespace {

const char kProgram[] = "tovan-add-to-xscreensaver";

int Fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

int Say(const std::string& line)
{
    return PrintToStandardOutput(kProgram, (line + "\n").c_str());
}

// What the run did, in one line; `shown` names the file.
std::string Said(ProgramsListEdit::Result result, const std::string& shown, bool remove)
{
    const std::string in = " XScreenSaver's list in '" + shown + "'";
    const std::string next = "; XScreenSaver shows it from its next blanking";
    switch (result) {
    case ProgramsListEdit::kAdded:
        return "tovan is first in" + in + " and chosen as the one screen saver" + next;
    case ProgramsListEdit::kChosen:
        return "tovan is in" + in + " already and is now chosen as the one screen saver" + next;
    case ProgramsListEdit::kRemoved:
        return "tovan is out of" + in;
    case ProgramsListEdit::kRemovedChosen:
        return "tovan is out of" + in + ", and XScreenSaver is back to its default mode: a random screen saver";
    default:
        return remove ? "tovan is not in" + in + ": nothing to do"
                      : "tovan is the one screen saver in" + in + " already: nothing changed";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string program = "tovan";
    bool remove = false;
    bool haveProgram = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-help" || word == "-h")
            return PrintToStandardOutput(kProgram, kAddToXscreensaverUsage);
        if (word == "--version" || word == "-version")
            return PrintToStandardOutput(kProgram, "tovan " TOVAN_VERSION "\n");
        if (word == "--remove") {
            remove = true;
        } else if (word == "--program" && i + 1 < argc) {
            program = argv[++i];
            haveProgram = true;
        } else if (word.compare(0, 10, "--program=") == 0) {
            program = word.substr(10);
            haveProgram = true;
        } else {
            return Fail((word == "--program" ? std::string("--program needs a path")
                                             : "unknown option '" + ShownValue(word) + "'") +
                            " (see tovan-add-to-xscreensaver --help)",
                        2);
        }
    }
    if (remove && haveProgram)
        return Fail("--remove takes every tovan out of the list: it takes no --program"
                    " (see tovan-add-to-xscreensaver --help)",
                    2);
    // The entry is one word of a line of XScreenSaver's list: no line break, no \n, no quote.
    if (program.empty() || program.find_first_of("\n\r\\\" \t") != std::string::npos)
        return Fail("--program '" + ShownValue(program) + "' cannot be an entry of XScreenSaver's list" +
                        " (a path without spaces, quotes or backslashes)",
                    2);
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return Fail("HOME is not set: no ~/.xscreensaver to write");
    InstallInterruptCleanup();
    const std::string path = std::string(home) + "/.xscreensaver";

    // A link (a dotfiles folder's, say) stays a link: the file it names is the one edited.
    OutputTarget target;
    if (const int why = FindOutputTarget(path, target))
        return Fail("cannot read '" + ShownValue(path) + "': " + std::strerror(why));
    OutputFileRules rules;
    rules.streamsAllowed = false;
    rules.sync = true;
    std::string error;
    if (target.kind == OutputTarget::kSpecial || target.kind == OutputTarget::kDescriptor) {
        CanWriteOutputFile(path, rules, error);
        return Fail(error + "; nothing changed");
    }
    const std::string shown = ShownValue(target.name);
    std::string text;
    if (target.kind != OutputTarget::kNewFile) {
        const std::string why = ReadSettings(target.name, shown, text);
        if (!why.empty())
            return Fail(why + ": nothing changed");
    }
    const ProgramsListEdit edit = remove ? RemoveTovanFromPrograms(text) : AddTovanToPrograms(text, program);
    if (edit.result == ProgramsListEdit::kUnreadable)
        return Fail(std::string(remove ? "cannot take tovan out of" : "cannot make tovan the one screen saver in") +
                    " XScreenSaver's list in '" + shown +
                    "': XScreenSaver would not read the edited list so; nothing changed");
    if (edit.result == ProgramsListEdit::kNothingToDo)
        return Say(Said(edit.result, shown, remove));
    const ContentWriter content = [&edit](CByteSink& sink) { return sink.Write(edit.text.data(), edit.text.size()); };
    if (!WriteOutputFile(path, rules, content, error))
        return Fail(error);
    return Say(Said(edit.result, shown, remove));
}
