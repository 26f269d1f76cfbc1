// The Debian package in dist/: its files and their modes, its control fields, lintian's verdict,
// and the programs as the package installs them, unpacked with dpkg -x and run.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "package/command.h"
#include "package/readme_files.h"
#include "pinned_frames.h"
#include "render/png_read.h"
#include "temp_dir.h"
#include "test_files.h"
#include "tovan_version.h"
#include "wait_until.h"
#include "wayland/desktop_session.h"
#include "xsaver/x_test_support.h"

namespace {

const std::string kDeb = TOVAN_DEB;
// Compared with a program's whole output, so the newline belongs to it and nothing else may be
// printed.
const std::string kVersionLine = std::string("tovan ") + TOVAN_VERSION + "\n";

// A fatal failure in SetUp keeps the test's body from running, so a package that was not built
// gives one clear message instead of a failure at every check.
class DebPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(kDeb)) << kDeb << " is not there: run scripts/package.sh first";
    }
};

// dpkg-deb -c: each entry's path (without the leading ".") with its mode and owner.
struct Entry {
    // As ls prints it: the first character is the type ('d' for a folder), then nine of
    // permissions.
    std::string mode;
    std::string owner;
};

// Splits the listing at white space, six words to an entry, the path being the sixth. A dpkg-deb
// that fails gives an empty map, so callers check for that before they compare.
std::map<std::string, Entry> Contents(const std::string& deb)
{
    std::map<std::string, Entry> entries;
    // stderr is dropped, as a warning mixed into the listing would be read as an entry.
    std::istringstream lines(RunShell("dpkg-deb -c " + Quoted(deb), false).output);
    std::string mode, owner, size, date, time, path;
    while (lines >> mode >> owner >> size >> date >> time >> path) {
        if (path.compare(0, 1, ".") == 0)
            path.erase(0, 1);
        // Folders are listed with a closing slash: "./usr/bin/" becomes "/usr/bin/" and then
        // "/usr/bin". The size check keeps "/" itself from becoming empty.
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        entries[path] = {mode, owner};
    }
    return entries;
}

// The control file's fields, continuation lines joined with "\n".
std::map<std::string, std::string> ControlFields(const std::string& deb)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(RunShell("dpkg-deb -f " + Quoted(deb), false).output);
    std::string line, last;
    while (std::getline(lines, line)) {
        // Only the one space that marks a continuation is removed, so deeper indentation stays.
        // With no field before it there is nothing to continue, and the line falls through to the
        // search for a colon.
        if (!line.empty() && line[0] == ' ' && !last.empty()) {
            fields[last] += "\n" + line.substr(1);
            continue;
        }
        // The first ": " ends the name, so a value may hold more of them. "Version: 1: 2" would
        // give "Version" and "1: 2".
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        last = line.substr(0, colon);
        fields[last] = line.substr(colon + 2);
    }
    return fields;
}

// Folders are checked one by one and files as one whole map, so a file that is missing, added or
// given another mode fails the test. A new installed file has to be entered here and in the
// README's table.
TEST_F(DebPackage, HoldsTheProgramsWhereXscreensaverLooksTheManualPagesAndTheDocs)
{
    const std::map<std::string, std::string> files = {
        {"/usr/libexec/xscreensaver/tovan", "-rwxr-xr-x"},
        {"/usr/share/xscreensaver/config/tovan.xml", "-rw-r--r--"},
        {"/usr/bin/tovan-render", "-rwxr-xr-x"},
        {"/usr/bin/tovan-wayland", "-rwxr-xr-x"},
        {"/usr/bin/tovan-add-to-xscreensaver", "-rwxr-xr-x"},
        {"/usr/share/applications/screensavers/tovan.desktop", "-rw-r--r--"},
        {"/usr/share/man/man1/tovan-add-to-xscreensaver.1.gz", "-rw-r--r--"},
        {"/usr/share/man/man6/tovan.6.gz", "-rw-r--r--"},
        {"/usr/share/man/man6/tovan-wayland.6.gz", "-rw-r--r--"},
        {"/usr/share/man/man1/tovan-render.1.gz", "-rw-r--r--"},
        {"/usr/share/doc/tovan/copyright", "-rw-r--r--"},
        {"/usr/share/doc/tovan/changelog.gz", "-rw-r--r--"},
        // The idle start on GNOME and KDE Plasma: installed for everyone, enabled by no one.
        {"/usr/bin/tovan-gnome-idle", "-rwxr-xr-x"},
        {"/usr/share/man/man6/tovan-gnome-idle.6.gz", "-rw-r--r--"},
        {"/usr/lib/systemd/user/tovan-gnome-idle.service", "-rw-r--r--"},
        {"/usr/lib/systemd/user/tovan-kde-idle.service", "-rw-r--r--"},
        // The Plasma wallpaper: its package where Plasma looks, its QML module on Qt 5's path.
        {"/usr/share/plasma/wallpapers/org.tovan.spirals/metadata.json", "-rw-r--r--"},
        {"/usr/share/plasma/wallpapers/org.tovan.spirals/contents/config/main.xml", "-rw-r--r--"},
        {"/usr/share/plasma/wallpapers/org.tovan.spirals/contents/ui/main.qml", "-rw-r--r--"},
        {"/usr/lib/x86_64-linux-gnu/qt5/qml/org/tovan/spirals/libtovanspiralsplugin.so", "-rw-r--r--"},
        {"/usr/lib/x86_64-linux-gnu/qt5/qml/org/tovan/spirals/qmldir", "-rw-r--r--"},
        {"/usr/share/man/man7/tovan-plasma-wallpaper.7.gz", "-rw-r--r--"},
    };
    const std::map<std::string, Entry> entries = Contents(kDeb);
    ASSERT_FALSE(entries.empty());
    std::map<std::string, std::string> seenFiles;
    for (const auto& [path, entry] : entries) {
        SCOPED_TRACE(path);
        EXPECT_EQ(entry.owner, "root/root");
        // The slash after "/usr" in the second comparison matters: without it a path such as
        // "/usrlocal" would pass.
        EXPECT_TRUE(path == "/usr" || path.compare(0, 5, "/usr/") == 0) << "outside /usr";
        if (entry.mode[0] == 'd')
            EXPECT_EQ(entry.mode, "drwxr-xr-x");
        else
            seenFiles[path] = entry.mode;
    }
    EXPECT_EQ(seenFiles, files);
}

// The README's table of installed files is the package's list: every file and link it holds is
// named there, and every file named there is in it.
TEST_F(DebPackage, HoldsExactlyTheFilesTheReadmesTableNames)
{
    const std::set<std::string> named = ReadmeInstalledFiles(TOVAN_README);
    ASSERT_FALSE(named.empty()) << "no table under \"" << kInstalledFilesHeading << "\" in the README";
    std::set<std::string> held;
    // The table is compared with files and links only; the folders that lead to them are left out.
    for (const auto& [path, entry] : Contents(kDeb))
        if (entry.mode[0] != 'd')
            held.insert(path);
    ASSERT_FALSE(held.empty());
    // Missing is asked both ways round, as one direction alone would not notice names that only
    // the other set has. Comparing with "" makes a failure print the names.
    EXPECT_EQ(Missing(held, named), "") << "in the package and not in the README's table";
    EXPECT_EQ(Missing(named, held), "") << "in the README's table and not in the package";
}

TEST_F(DebPackage, ItsControlFieldsNameItsVersionDependenciesAndPurpose)
{
    // Not const, because operator[] adds an empty value for a field that is not there; such a
    // field then fails its comparison instead of throwing.
    std::map<std::string, std::string> fields = ControlFields(kDeb);
    EXPECT_EQ(fields["Package"], "tovan");
    EXPECT_EQ(fields["Version"], TOVAN_VERSION);
    EXPECT_EQ(fields["Architecture"], TOVAN_DEB_ARCH);
    EXPECT_EQ(fields["Section"], "x11");
    EXPECT_EQ(fields["Priority"], "optional");
    // apt installs what is recommended: XScreenSaver, and swayidle, which the KDE unit runs.
    EXPECT_EQ(fields["Recommends"], "xscreensaver, swayidle");
    // The count is taken before operator[] in the message could add the field, since the message
    // is built only on a failure.
    EXPECT_EQ(fields.count("Suggests"), 0u) << fields["Suggests"];
    EXPECT_EQ(fields["Enhances"], "plasma-workspace");
    // regex_match has to match the whole value: a name, one space, and an address in angle
    // brackets with exactly one @.
    EXPECT_TRUE(std::regex_match(fields["Maintainer"], std::regex("[^<>]+ <[^@<> ]+@[^@<> ]+>")))
        << fields["Maintainer"];
    // Found from the programs' own libraries (dpkg-shlibdeps), with their lowest versions.
    const std::string& depends = fields["Depends"];
    // The entries are beginnings of dependencies. Those ending in "(>= " demand that a lowest
    // version is given without fixing which; the others accept the library with or without one.
    for (const char* library : {"libc6 (>= ", "libstdc++6 (>= ", "libpng16-16 (>= ", "libx11-6",
                                "libxext6", "libxrandr2", "libwayland-client0 (>= ",
                                "libxkbcommon0 (>= ", "libglib2.0-0 (>= ", "libqt5quick5 (>= ",
                                "libqt5qml5 (>= ", "libqt5gui5 (>= ", "libqt5core5a (>= "})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    // The first line is the short description and the rest the long one, which ControlFields
    // joined with newlines.
    const std::string& description = fields["Description"];
    EXPECT_EQ(description.substr(0, description.find('\n')),
              "screen saver of spiral arms of fading triangles");
    EXPECT_NE(description.find("XScreenSaver"), std::string::npos);
    EXPECT_NE(description.find("tovan-render"), std::string::npos);
    EXPECT_NE(description.find("tovan-wayland"), std::string::npos);
    EXPECT_NE(description.find("tovan-gnome-idle"), std::string::npos);
    EXPECT_NE(description.find("tovan-add-to-xscreensaver"), std::string::npos);
}

// Errors and warnings, and the informational tags too, among them those of binaries built
// without Debian's hardening flags or left unstripped.
TEST_F(DebPackage, LintianFindsNoErrorNoWarningAndNoInformationalTag)
{
    const CommandRun lintian = RunShell("lintian --display-info " + Quoted(kDeb));
    std::vector<std::string> findings;
    std::istringstream lines(lintian.output);
    // Only lines that begin with one of these three tags count; whatever else lintian prints is
    // shown on a failure but does not cause one.
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 3, "E: ") == 0 || line.compare(0, 3, "W: ") == 0 ||
            line.compare(0, 3, "I: ") == 0)
            findings.push_back(line);
    EXPECT_EQ(findings, std::vector<std::string>{}) << lintian.output;
    // Its exit status is 0 when no error was found.
    EXPECT_EQ(lintian.status, 0) << lintian.output;
}

// The package unpacked into a scratch folder, as dpkg would install it under /.
class UnpackedPackage : public DebPackage {
protected:
    void SetUp() override
    {
        // A fatal failure in the base returns from the base's SetUp only, and this one goes on;
        // dpkg -x then fails on the absent package as well.
        DebPackage::SetUp();
        // With an empty path Installed() would name the files of the running system, and the tests
        // would try those instead of the package's.
        ASSERT_FALSE(root_.Path().empty());
        const CommandRun unpack = RunShell("dpkg -x " + Quoted(kDeb) + " " + Quoted(root_.Path()));
        ASSERT_EQ(unpack.status, 0) << unpack.output;
    }
    // `path` is absolute, as in the package's listing, so it is appended without a slash between.
    std::string Installed(const std::string& path) const { return root_.Path() + path; }

    // gtest makes a new fixture object for each test, so every test unpacks into a folder of its
    // own.
    TempDir root_;
};

TEST_F(UnpackedPackage, TheRendererWritesThePinnedFrames)
{
    TempDir out;
    // Every run writes to the same frame.png, so each picture is read and checked before the next
    // run replaces it.
    for (const PinnedFrame& pinned : kPinnedFrames) {
        std::ostringstream args;
        args << " --seed " << pinned.seed << " --frames " << pinned.frames << " --size "
             << pinned.width << "x" << pinned.height << " --out " << Quoted(out / "frame.png");
        SCOPED_TRACE(args.str());
        const CommandRun run = RunShell(Quoted(Installed("/usr/bin/tovan-render")) + args.str());
        ASSERT_EQ(run.status, 0) << run.output;
        const RgbPicture picture = ReadPng(out / "frame.png");
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.width, pinned.width);
        EXPECT_EQ(picture.height, pinned.height);
        // The hash is taken over the decoded picture, so the way the PNG is compressed does not
        // matter.
        EXPECT_EQ(HashPicture(picture), pinned.hash);
    }
}

TEST_F(UnpackedPackage, TheSaverDrawsTheCoresFramesOnAWindowOfXvfbAndEndsOnSigterm)
{
    XvfbServer xvfb("640x480x24");
    ASSERT_TRUE(xvfb.Ok()) << "Xvfb did not start";
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    const int width = 320, height = 240;
    const Window window = MakeTestWindow(display, width, height);
    // Size, seed 5 and 40 frames must agree with the window and with the arguments given to the
    // saver below, or the two pictures cannot match.
    const std::vector<std::uint8_t> expected = CoreFrameRgb(width, height, 5, 40);
    Child saver = Spawn({Installed("/usr/libexec/xscreensaver/tovan"), "-window-id", HexId(window),
                         "-seed", "5", "-frames", "40"},
                        {{"DISPLAY", xvfb.Name()}, {"XSCREENSAVER_WINDOW", ""}});
    // The hash says which picture to wait for. The pixels are then compared once more, so that a
    // failure tells how many differ.
    const std::vector<std::uint8_t> seen =
        WaitForPicture(display, window, width, height, HashRgbBytes(expected), 30000);
    EXPECT_EQ(DifferingPixels(seen, expected), 0) << ReadStderr(saver);
    EXPECT_TRUE(StopChild(saver, SIGTERM, 10000));
    // WIFEXITED is true only when the saver catches SIGTERM and ends by itself; a process killed
    // by the signal would report WIFSIGNALED instead.
    EXPECT_TRUE(WIFEXITED(saver.status) && WEXITSTATUS(saver.status) == 0) << saver.status;
    XCloseDisplay(display);
}

TEST_F(UnpackedPackage, TheWaylandSaverShowsTheCoresFrameOnSwayAndEndsOnSigterm)
{
    const std::string missing = MissingPrograms({"sway", "grim"});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // sway's user runs the unpacked program.
    ASSERT_EQ(chmod(root_.Path().c_str(), 0755), 0);
    // The output has the size of the expected picture, 320x240, so the screenshot can be compared
    // with it byte for byte.
    SwaySession sway("output HEADLESS-1 resolution 320x240 position 0 0");
    ASSERT_TRUE(sway.Ok()) << sway.Error();
    Child saver = sway.Start(
        {Installed("/usr/bin/tovan-wayland"), "-seed", "5", "-frames", "40", "-delay", "1000"});
    const std::vector<std::uint8_t> expected = CoreRgb(320, 240, 5, 40);
    const Screenshot shot = sway.WaitForPicture("HEADLESS-1", expected, 20000);
    // Compared as a bool, which keeps a failure from printing two whole pictures; the saver's
    // stderr is shown instead.
    EXPECT_TRUE(shot.rgb == expected) << ReadStderr(saver);
    EXPECT_TRUE(StopChild(saver, SIGTERM, 10000));
    EXPECT_TRUE(WIFEXITED(saver.status) && WEXITSTATUS(saver.status) == 0) << saver.status;
}

// What the GNOME unit runs, tovan-gnome-idle without a saver named, starts the tovan-wayland
// installed beside it once mutter says the session is idle.
TEST_F(UnpackedPackage, TheGnomeIdleStarterStartsTheSaverBesideItUnderMutter)
{
    const std::string missing = MissingPrograms(DesktopPrograms(Desktop::Mutter));
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // The unpacked folder must be open to other users, or a session that runs as one of them could
    // not reach the programs in it.
    ASSERT_EQ(chmod(root_.Path().c_str(), 0755), 0);
    DesktopSession mutter(DesktopConfig{Desktop::Mutter});
    ASSERT_TRUE(mutter.Ok()) << mutter.Error();
    Child idle = mutter.Start({Installed("/usr/bin/tovan-gnome-idle"), "-timeout", "1"});
    std::vector<pid_t> savers;
    // Each try overwrites `savers`, captured by reference, so after the wait it holds the last
    // look, empty if the time ran out.
    WaitUntil(20s, [&] {
        savers = DescendantsNamed(idle.pid, "tovan-wayland");
        return !savers.empty();
    });
    // Exactly one: none means that the idle start did not happen, two that it happened twice.
    ASSERT_EQ(savers.size(), 1u) << ReadStderr(idle);
    char exe[PATH_MAX] = {};
    // readlink adds no closing zero. The buffer starts zeroed and its last byte is held back, so
    // `exe` is a proper string at any length.
    ASSERT_GT(readlink(("/proc/" + std::to_string(savers[0]) + "/exe").c_str(), exe, sizeof exe - 1), 0);
    // The process name alone would also fit a tovan-wayland installed on this machine; the path of
    // its executable shows that it is the one unpacked here.
    EXPECT_EQ(std::string(exe), Installed("/usr/bin/tovan-wayland"));
    EXPECT_TRUE(StopChild(idle, SIGTERM, 5000));
    EXPECT_TRUE(WIFEXITED(idle.status) && WEXITSTATUS(idle.status) == 0) << ReadStderr(idle);
    // Sent after the starter has ended, so that no saver outlives the test. The result is not
    // checked, and a saver already gone does no harm.
    kill(savers[0], SIGTERM);
}

// Needs the --version options of the programs.
TEST_F(UnpackedPackage, EveryProgramPrintsTheVersionAndEndsWithZero)
{
    for (const char* program : {"/usr/libexec/xscreensaver/tovan", "/usr/bin/tovan-render",
                                "/usr/bin/tovan-wayland", "/usr/bin/tovan-add-to-xscreensaver",
                                "/usr/bin/tovan-gnome-idle"}) {
        SCOPED_TRACE(program);
        // RunShell collects stderr too, so a program that prints the right version along with a
        // warning fails the comparison below.
        const CommandRun run = RunShell(Quoted(Installed(program)) + " --version");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, kVersionLine);
    }
}

TEST_F(UnpackedPackage, ItsManualPagesRenderWithoutAWarning)
{
    for (const char* page : {"/usr/share/man/man6/tovan.6.gz", "/usr/share/man/man6/tovan-wayland.6.gz",
                             "/usr/share/man/man1/tovan-render.1.gz",
                             "/usr/share/man/man1/tovan-add-to-xscreensaver.1.gz"}) {
        SCOPED_TRACE(page);
        // A command and not the page's text: it is run alone first, then as the head of a
        // pipeline.
        const std::string text = "gzip -dc " + Quoted(Installed(page));
        // A pipeline's status is that of its last command, so a gzip that fails would go unseen
        // below. Finding the .TH line first proves that the page unpacks.
        EXPECT_NE(RunShell(text, false).output.find(".TH "), std::string::npos);
        // groff's -z suppresses the formatted page and mandoc's lint mode prints only its
        // findings, so any output at all is a complaint.
        for (const std::string lint : {"groff -ww -z -man", "mandoc -T lint"}) {
            const CommandRun run = RunShell(text + " | " + lint);
            EXPECT_EQ(run.status, 0) << lint;
            EXPECT_EQ(run.output, "") << lint;
        }
    }
}

// MATE's screen saver lists Debian's XScreenSaver programs by such entries: the saver's own
// program with --root, in the Screensaver category, shown in MATE only.
TEST_F(UnpackedPackage, ItsMateEntryRunsTheSaverOnTheRootWindow)
{
    const std::string entry = ReadWholeFile(Installed("/usr/share/applications/screensavers/tovan.desktop"));
    // The newlines on both sides make each entry match a whole line: "\nName=Tovan\n" is not found
    // in "GenericName=Tovan". The group header has none in front, as it opens the file.
    for (const char* line : {"[Desktop Entry]\n", "\nName=Tovan\n", "\nExec=/usr/libexec/xscreensaver/tovan --root\n",
                             "\nTryExec=/usr/libexec/xscreensaver/tovan\n", "\nType=Application\n",
                             "\nCategories=Screensaver;\n", "\nOnlyShowIn=MATE;\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line << " in\n" << entry;
    // rfind with position 0 can match only at the very start, so nothing may come before the
    // header.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    struct stat info = {};
    EXPECT_EQ(stat(Installed("/usr/libexec/xscreensaver/tovan").c_str(), &info), 0) << "what Exec runs";
    const CommandRun valid = RunShell("desktop-file-validate " +
                                      Quoted(Installed("/usr/share/applications/screensavers/tovan.desktop")));
    EXPECT_EQ(valid.status, 0) << valid.output;
}

// Debian's machine-readable copyright format, with the whole licence of LICENSE.
TEST_F(UnpackedPackage, ItsCopyrightFileHoldsTheLicence)
{
    const std::string copyright = ReadWholeFile(Installed("/usr/share/doc/tovan/copyright"));
    EXPECT_EQ(copyright.rfind(
                  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
              0u);
    std::istringstream licence(ReadWholeFile(TOVAN_LICENSE));
    std::string line;
    std::getline(licence, line);  // the title
    std::getline(licence, line);
    std::getline(licence, line);  // "Copyright (c) <year> <holder>"
    ASSERT_EQ(line.compare(0, 14, "Copyright (c) "), 0) << line;
    EXPECT_NE(copyright.find("\nCopyright: " + line.substr(14) + "\n"), std::string::npos);
    EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos);
    int lines = 0;
    while (std::getline(licence, line)) {
        // Debian's format writes an empty line of a licence as " .", so these have no literal
        // counterpart to look for.
        if (line.empty())
            continue;
        ++lines;
        // The text of a field is indented by one space, so a licence line "abc" is looked for as "
        // abc" on a line of its own. The order of the lines is not checked.
        EXPECT_NE(copyright.find("\n " + line + "\n"), std::string::npos) << line;
    }
    // A LICENSE file that is cut short would leave the loop little or nothing to check; the count
    // keeps that from passing.
    EXPECT_GT(lines, 10);
}

}  // namespace
