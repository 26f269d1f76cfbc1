#include "render/output_names.h"

#include <dirent.h>

#include <set>

#include "output_file/output_file.h"

namespace {

bool CanWrite(const std::string& path, std::string& error)
{
    return CanWriteOutputFile(path, OutputFileRules(), error);
}

// The frames of a numbered run that are written: every K-th up to the last (frame 0 alone when
// no frame is run).
struct WrittenFrames {
    int every;
    int last;
    bool Holds(long long frame) const
    {
        return last == 0 ? frame == 0 : frame >= every && frame <= last && frame % every == 0;
    }
};

// The written frames whose file is in `folder` already, found from one listing of it; false
// when the folder cannot be listed.
bool ExistingFrames(const FramePath& out, const std::string& folder, const std::string& lead,
                    const WrittenFrames& written, std::set<int>& existing)
{
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr)
        return false;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() <= lead.size() + out.suffix.size() || name.compare(0, lead.size(), lead) != 0 ||
            name.compare(name.size() - out.suffix.size(), out.suffix.size(), out.suffix) != 0)
            continue;
        const std::string digits = name.substr(lead.size(), name.size() - lead.size() - out.suffix.size());
        if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long long frame = std::stoll(digits);
        // FramePathFor spells each number one way: 7 is not "07" unless the field pads it.
        if (written.Holds(frame) && FramePathFor(out, static_cast<int>(frame)) == folder + name)
            existing.insert(static_cast<int>(frame));
    }
    closedir(listing);
    return true;
}

bool CheckEachName(const FramePath& out, const WrittenFrames& written, std::string& error)
{
    if (written.last == 0)
        return CanWrite(FramePathFor(out, 0), error);
    for (int frame = written.every; frame <= written.last; frame += written.every) {
        if (!CanWrite(FramePathFor(out, frame), error))
            return false;
        if (frame > written.last - written.every)
            break;  // the next would pass INT_MAX
    }
    return true;
}

}  // namespace

bool CanWriteEveryOutput(const RenderOptions& options, std::string& error)
{
    if (options.toStdout)
        return true;
    const FramePath& out = options.out;
    if (!out.numbered)
        return CanWrite(FramePathFor(out, options.frames), error);
    const WrittenFrames written = {options.every,
                                   options.frames == 0 ? 0 : options.frames / options.every * options.every};
    // With the number in a folder's name each file has a folder of its own: each name is tried.
    const std::size_t slash = out.prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : out.prefix.substr(0, slash + 1);
    std::set<int> existing;
    if (written.last == 0 || out.suffix.find('/') != std::string::npos ||
        !ExistingFrames(out, folder, out.prefix.substr(folder.size()), written, existing))
        return CheckEachName(out, written, error);
    // In one folder: each file that is there already, then the first and the last (the
    // longest) of those that are not, which stand for the rest.
    for (int frame : existing)
        if (!CanWrite(FramePathFor(out, frame), error))
            return false;
    long long first = written.every;
    while (first <= written.last && existing.count(static_cast<int>(first)) != 0)
        first += written.every;
    long long last = written.last;
    while (last >= written.every && existing.count(static_cast<int>(last)) != 0)
        last -= written.every;
    return (first > written.last || CanWrite(FramePathFor(out, static_cast<int>(first)), error)) &&
           (last < written.every || CanWrite(FramePathFor(out, static_cast<int>(last)), error));
}
