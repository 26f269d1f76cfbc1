/*
 * Starts a headless weston, cage, KWin or mutter as the user nobody in a scratch folder, so that a
 * test can run programs on it, grab an output's pixels and, on KWin and mutter, send input. The
 * constructor does the whole start in order: folders, then a private D-Bus and PipeWire where they
 * are needed, then the compositor. A start that fails leaves its reason in error_ and display_
 * empty. Start builds a program's environment with Env, Run waits for such a program, and Grab
 * gets its pictures through Run. Progress is read from files: sockets in the runtime folder, the
 * saver's log and /proc.
 */
#include "wayland/desktop_session.h"

#include <dirent.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "wait_until.h"
#include "wayland/input_gate.h"

namespace {

const uid_t kUser = 65534;  // nobody
// The name given to weston, KWin and mutter on their command lines. cage is given none: it takes
// the first free name, which in a new runtime folder is wayland-0.
const char kSocket[] = "tovan-wl";
const int kStartMs = 30000;  // KWin and mutter take a few seconds on a loaded machine

// A file that is missing or cannot be read gives an empty string and no error. Callers count on
// that for a log not yet written and for a process that left /proc in the meantime.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last lines of a log, for a message.
std::string Tail(const std::string& text)
{
    // Counted in bytes, so the first line kept may be cut: of 2000 bytes, those from 500 on
    // remain.
    const std::size_t keep = 1500;
    return text.size() <= keep ? text : text.substr(text.size() - keep);
}

// True as soon as the name is there. For a socket it does not tell whether anyone accepts
// connections yet.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A PNG's pixels as RGBA, top row first (empty when it cannot be read).
struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

RgbaPicture ReadRgbaPng(const std::string& path)
{
    RgbaPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    // Set before PNG_IMAGE_SIZE, which works the buffer's size out from it: 640x480 in RGBA takes
    // 640 * 480 * 4 = 1228800 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return picture;
    // Filled in only after the whole read has succeeded, so a broken or half-written file gives
    // 0x0 and no pixels, not a size without its picture.
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba = std::move(rgba);
    return picture;
}

// The RGB of an RGBA picture whose every pixel is opaque; empty when one is not.
std::vector<std::uint8_t> OpaqueRgb(const RgbaPicture& picture)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        // One such pixel empties the whole result. Grab still reports the size then, so a test
        // sees the right width with no pixels, which equals no real picture.
        if (picture.rgba[i + 3] != 255)
            return {};
        rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    return rgb;
}

// A picture's RGB, its alpha dropped.
std::vector<std::uint8_t> Rgb(const RgbaPicture& picture)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return rgb;
}

// Quotes text as one word for sh. Within single quotes only the quote itself needs care: it closes
// the string, adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

const char* DesktopName(Desktop desktop)
{
    switch (desktop) {
    case Desktop::Weston: return "weston";
    case Desktop::Cage: return "cage";
    case Desktop::Kwin: return "KWin";
    case Desktop::Mutter: return "mutter";
    }
    return "";
}

// The programs this session runs by name for each desktop, gdbus being both the wait for a bus
// name and KWin's screenshot call. What mutter needs for a capture is listed apart, as PipeWire is
// started only when config_.capture is set.
std::vector<std::string> DesktopPrograms(Desktop desktop)
{
    switch (desktop) {
    case Desktop::Weston: return {"weston", "weston-screenshooter"};
    case Desktop::Cage: return {"cage", "grim"};
    case Desktop::Kwin: return {"kwin_wayland", "dbus-daemon", "gdbus"};
    case Desktop::Mutter: return {"mutter", "dbus-daemon", "gdbus"};
    }
    return {};
}

// The path is fixed when the tests are built. Without it the string is empty, and Input returns
// false before it starts anything.
std::string KwinInputProgram()
{
#ifdef TOVAN_KWIN_INPUT_EXE
    return TOVAN_KWIN_INPUT_EXE;
#else
    return "";
#endif
}

std::vector<std::string> MutterCapturePrograms()
{
    return {"pipewire", "wireplumber", "gst-launch-1.0"};
}

// When this is empty, Grab returns an empty Screenshot for mutter.
std::string MutterCaptureProgram()
{
#ifdef TOVAN_MUTTER_CAPTURE_EXE
    return TOVAN_MUTTER_CAPTURE_EXE;
#else
    return "";
#endif
}

std::string MutterInputProgram()
{
#ifdef TOVAN_MUTTER_INPUT_EXE
    return TOVAN_MUTTER_INPUT_EXE;
#else
    return "";
#endif
}

// A failure sets error_ and returns early with display_ empty; the destructor then stops whichever
// of the bus, PipeWire and the compositor were started.
DesktopSession::DesktopSession(const DesktopConfig& config) : config_(config)
{
    if (dir_.Path().empty()) {
        error_ = "no scratch folder";
        return;
    }
    // The user must reach its files; its runtime folder is its own.
    chmod(dir_.Path().c_str(), 0755);
    for (const char* name : {"rt", "out", "home"}) {
        const std::string path = File(name);
        mkdir(path.c_str(), std::string(name) == "rt" ? 0700 : 0755);
        if (chown(path.c_str(), kUser, kUser) != 0) {
            error_ = "cannot give " + path + " to nobody (the tests run as root)";
            return;
        }
    }
    const std::string log = Out() + "/compositor.log";
    std::vector<std::string> command;
    std::map<std::string, std::string> env;
    std::string socket = kSocket;
    // weston gets the first output's size only, KWin gives that size to as many outputs as are
    // listed, cage is told just their number, and mutter gets a size for each. The scale goes to
    // weston and KWin alone.
    const DesktopOutput first = config_.outputs.empty() ? DesktopOutput{640, 480} : config_.outputs[0];
    switch (config_.desktop) {
    case Desktop::Weston:
        // No idle fade, no lock: the tests decide when anything covers the saver.
        WriteFile("weston.ini", "[core]\nidle-time=0\n[shell]\nlocking=false\n");
        command = {"weston", "--backend=headless-backend.so", "--width=" + std::to_string(first.width),
                   "--height=" + std::to_string(first.height),
                   "--scale=" + std::to_string(config_.scale), "--use-pixman", "--debug",
                   "--config=" + File("weston.ini"), "--socket=" + socket};
        break;
    case Desktop::Cage:
        // cage runs one program and ends with it: one that keeps the connection until cage goes.
        socket = "wayland-0";
        // wlroots reads these: outputs without a screen, drawing in software, and a start that
        // does not fail for want of input devices. Its headless outputs are named from HEADLESS-1
        // on, which Grab relies on.
        env = {{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"},
               {"WLR_LIBINPUT_NO_DEVICES", "1"},
               {"WLR_HEADLESS_OUTPUTS", std::to_string(config_.outputs.size())}};
        command = {"cage", "--", TOVAN_WAYLAND_HOLD_EXE};
        break;
    case Desktop::Kwin: {
        // /usr/bin/kwin_wayland carries a file capability that cannot be granted here, so exec
        // of it fails; a copy without it runs.
        const std::string copy = File("kwin_wayland");
        if (std::system(("cp \"$(command -v kwin_wayland)\" " + copy).c_str()) != 0 ||
            chmod(copy.c_str(), 0755) != 0) {
            error_ = "cannot copy kwin_wayland";
            return;
        }
        // The bus comes before the compositor because StartBus sets bus_, and Env puts that
        // address into the compositor's environment at Launch.
        if (!StartBus())
            return;
        // Lets gdbus, a plain program on the bus, ask KWin for a screenshot, as Grab does.
        env = {{"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"}};
        if (config_.trustClients)
            env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";
        command = {copy, "--virtual", "--width", std::to_string(first.width), "--height",
                   std::to_string(first.height), "--scale", std::to_string(config_.scale),
                   "--output-count", std::to_string(config_.outputs.size()), "--socket", socket,
                   "--no-global-shortcuts"};
        if (!config_.lockScreen)
            command.push_back("--no-lockscreen");
        break;
    }
    case Desktop::Mutter:
        // The order matters: PipeWire and its session manager get the bus address from Env.
        // Whichever of the two fails has set error_ already.
        if (!StartBus() || (config_.capture && !StartPipeWire()))
            return;
        // No gvfs or dconf from the bus: nothing of the session outlives it.
        env = {{"GIO_USE_VFS", "local"}, {"GSETTINGS_BACKEND", "memory"}};
        command = {"mutter", "--wayland", "--headless", "--no-x11", "--wayland-display", socket};
        // One monitor for each output, in the order of the list, so that Grab's index 1 is Meta-1,
        // the second entry.
        for (const DesktopOutput& output : config_.outputs) {
            command.push_back("--virtual-monitor");
            command.push_back(std::to_string(output.width) + "x" + std::to_string(output.height));
        }
        break;
    }
    // It is told the display that is to come, as a session's programs are.
    if (!config_.startFirst.empty())
        first_ = Start(config_.startFirst, {{"WAYLAND_DISPLAY", socket}});
    // KWin and mutter chatter: a log, not a pipe that could fill and stop them.
    std::vector<std::string> shell = {"sh", "-c", "exec \"$@\" 2> " + Quoted(log), "sh"};
    // The last "sh" above is the script's $0, so the command starts at $1 and "$@" passes it on
    // word for word. exec puts the compositor in the shell's place, so no shell stands between it
    // and the signals sent to stop it.
    shell.insert(shell.end(), command.begin(), command.end());
    if (!Launch(shell, Env(env), socket)) {
        // error_ already holds Launch's reason. The compositor's own words are in the log, as its
        // stderr was sent there, so the log's end is added.
        error_ = std::string(DesktopName(config_.desktop)) + ": " + error_ + ": " +
                 Tail(ReadText(log));
        return;
    }
    // The D-Bus services the tests use are up once their names are owned.
    const char* name = config_.desktop == Desktop::Kwin     ? "org.kde.KWin"
                       : config_.desktop == Desktop::Mutter ? "org.gnome.Mutter.RemoteDesktop"
                                                            : nullptr;
    // gdbus gives up after 30 s, before Run's limit of 35 s, so a name that never comes ends as
    // gdbus's own failure and not as a kill. weston and cage have no name to wait for.
    if (name != nullptr &&
        Run({"gdbus", "wait", "--session", "--timeout", "30", name}, nullptr, 35000) != 0) {
        error_ = std::string(name) + " did not come on the bus: " + Tail(ReadText(log));
        // Launch had set it when the socket appeared. It is emptied again so that a session
        // without its services does not count as started.
        display_.clear();
    }
}

DesktopSession::~DesktopSession()
{
    // The compositor before its bus.
    if (compositor_.pid > 0 && !compositor_.exited)
        StopChild(compositor_, SIGTERM, 10000);
    // The session manager is a client of the daemon, so it goes first. A pid that is not above 0
    // was never started.
    for (Child* helper : {&wireplumber_, &pipewire_})
        if (helper->pid > 0 && !helper->exited)
            StopChild(*helper, SIGTERM, 5000);
    if (busDaemon_.pid > 0 && !busDaemon_.exited)
        StopChild(busDaemon_, SIGTERM, 5000);
    if (busDaemon_.pid > 0)
        close(busDaemon_.stderrFd);
}

// Starts the session's own bus and returns once its socket exists, or false with error_ set.
bool DesktopSession::StartBus()
{
    const std::string socket = File("rt") + "/bus";
    bus_ = "unix:path=" + socket;
    // A session bus that starts no service of its own (the machine's session bus would start
    // KDE's notifications or GNOME's gvfs on demand, and those outlive it): only what the
    // session's programs offer is on it.
    WriteFile("bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                          "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                          "busconfig.dtd\">\n<busconfig>\n  <type>session</type>\n  <listen>" +
                              bus_ + "</listen>\n  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                          "  </policy>\n</busconfig>\n");
    // --nofork keeps the daemon as the process spawned here, the one the destructor stops and
    // waits for.
    busDaemon_ = Spawn(AsUser(File("home"), File("rt"), {},
                              {"dbus-daemon", "--config-file=" + File("bus.conf"), "--nofork",
                               "--nopidfile"}),
                       {});
    // The wait ends on the socket or on the daemon's exit, so a daemon that dies at once does not
    // cost the full 10 s. The second look at the socket tells the two apart.
    if (WaitUntil(10s, [&] { return Exists(socket) || WaitExit(busDaemon_, 0); }, 20ms) &&
        Exists(socket))
        return true;
    error_ = "dbus-daemon did not start: " + ReadStderr(busDaemon_);
    return false;
}

bool DesktopSession::StartPipeWire()
{
    // The daemon, and the session manager that links a screen cast's stream to its reader.
    const std::string log = Quoted(Out() + "/pipewire.log");
    // Both programs append to one log with >>, so the second does not wipe out what the first has
    // written.
    pipewire_ = Spawn(AsUser(File("home"), File("rt"), Env({}), {"sh", "-c", "exec pipewire 2>> " + log}), {});
    const std::string socket = File("rt") + "/pipewire-0";
    if (WaitUntil(10s, [&] { return Exists(socket) || WaitExit(pipewire_, 0); }, 20ms) &&
        Exists(socket)) {
        // Started only once the daemon's socket is there, since it connects to it as it starts. A
        // true result says that the daemon is up; the session manager is not waited for.
        wireplumber_ = Spawn(
            AsUser(File("home"), File("rt"), Env({}), {"sh", "-c", "exec wireplumber 2>> " + log}),
            {});
        return true;
    }
    error_ = "pipewire did not start: " + Tail(ReadText(Out() + "/pipewire.log"));
    return false;
}

// Files are written by root and read by nobody, hence mode 0644. The temporary stream closes at
// the end of its statement, so the text is complete before a program that reads it is started.
void DesktopSession::WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream(File(name)) << text;
    chmod(File(name).c_str(), 0644);
}

bool DesktopSession::Launch(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::string& socket)
{
    // The blank values keep the display the tests themselves may run under away from the
    // compositor, which could otherwise open as a window on it.
    compositor_ = Spawn(AsUser(File("home"), File("rt"), env, args),
                        {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}, {"WAYLAND_SOCKET", ""},
                         {"SWAYSOCK", ""}});
    bool ended = false;
    // The exit is looked at before the socket, so a compositor that made its socket and then died
    // counts as ended and not as ready.
    if (WaitUntil(std::chrono::milliseconds(kStartMs), [&] {
            ended = WaitExit(compositor_, 0);
            return ended || Exists(File("rt") + "/" + socket);
        }) && !ended) {
        // Set only now: from here on Env gives WAYLAND_DISPLAY to the programs that Start runs.
        display_ = socket;
        return true;
    }
    error_ = ended ? args[0] + " ended at its start: " + ReadStderr(compositor_)
                   : args[0] + " did not make its socket " + socket;
    return false;
}

std::map<std::string, std::string> DesktopSession::Env(
    const std::map<std::string, std::string>& setEnv) const
{
    std::map<std::string, std::string> env;
    if (!display_.empty())
        env["WAYLAND_DISPLAY"] = display_;
    if (!bus_.empty())
        env["DBUS_SESSION_BUS_ADDRESS"] = bus_;
    // Put in last, so a value from the caller wins over the session's. The constructor names the
    // coming socket to startFirst this way, as display_ is still empty then.
    for (const auto& [name, value] : setEnv)
        env[name] = value;
    return env;
}

// Returns at once. The caller has to wait for or stop the child and close its stderrFd, as Run and
// Input do.
Child DesktopSession::Start(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& setEnv)
{
    // Without a bus of the session's, none of the machine's either.
    return Spawn(AsUser(File("home"), File("rt"), Env(setEnv), args),
                 {{"DISPLAY", ""}, {"WAYLAND_SOCKET", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}});
}

// Returns the program's exit status, or -1 when it ran out of time or was ended by a signal. Its
// stdout goes through a file, so a long answer cannot fill a pipe and block it.
int DesktopSession::Run(const std::vector<std::string>& args, std::string* out, int timeoutMs)
{
    // runs_ goes up with each use, so files of successive runs, grabs and gates never share a
    // name.
    const std::string outFile = Out() + "/run-" + std::to_string(runs_++) + ".txt";
    std::vector<std::string> shell = {"sh", "-c", "exec \"$@\" > " + Quoted(outFile), "sh"};
    shell.insert(shell.end(), args.begin(), args.end());
    Child child = Start(shell);
    // On a timeout *out is left as it was and the output file stays in the folder.
    if (!WaitExit(child, timeoutMs)) {
        StopChild(child, SIGKILL, 1000);
        close(child.stderrFd);
        return -1;
    }
    ReadStderr(child);
    close(child.stderrFd);
    if (out != nullptr)
        *out = ReadText(outFile);
    std::remove(outFile.c_str());
    return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
}

// index counts from 0 on each desktop that uses it; weston has one output and ignores it. A step
// that fails gives a Screenshot without pixels, which WaitForPicture simply tries again.
Screenshot DesktopSession::Grab(int index)
{
    const std::string png = Out() + "/grab-" + std::to_string(runs_++) + ".png";
    std::string path;
    switch (config_.desktop) {
    case Desktop::Weston: {
        // weston-screenshooter writes wayland-screenshot-<time>.png into its working folder.
        const std::string folder = Out() + "/shot-" + std::to_string(runs_++);
        // The first word after the script is $0, the folder, and the next is $1, the final path.
        // The folder is new for each grab, so *.png can match only this shot. The shell makes it
        // as nobody, so the screenshooter may write there.
        if (Run({"sh", "-c", "mkdir \"$0\" && cd \"$0\" && weston-screenshooter && mv \"$0\"/*.png \"$1\"",
                 folder, png}) != 0)
            return Screenshot();
        // Works because the picture was moved out: rmdir removes only an empty folder.
        rmdir(folder.c_str());
        path = png;
        break;
    }
    case Desktop::Cage:
        // cage's outputs count from 1, so index 0 is HEADLESS-1.
        if (Run({"grim", "-o", "HEADLESS-" + std::to_string(index + 1), png}) != 0)
            return Screenshot();
        path = png;
        break;
    case Desktop::Kwin: {
        // It answers the path of a PNG it wrote: ('/tmp/...png',)
        std::string answer;
        if (Run({"gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                 "/Screenshot", "--method", "org.kde.kwin.Screenshot.screenshotScreen",
                 std::to_string(index), "false"},
                &answer) != 0)
            return Screenshot();
        std::smatch match;
        // Takes the path from between the quotes: ('/tmp/a.png',) gives /tmp/a.png.
        if (!std::regex_search(answer, match, std::regex("'(/[^']+\\.png)'")))
            return Screenshot();
        path = match[1];
        break;
    }
    case Desktop::Mutter:
        // Its virtual monitors are Meta-0, Meta-1, ...; their frames come through PipeWire.
        if (!config_.capture || MutterCaptureProgram().empty() ||
            Run({MutterCaptureProgram(), "Meta-" + std::to_string(index), png}) != 0)
            return Screenshot();
        path = png;
        break;
    }
    const RgbaPicture picture = ReadRgbaPng(path);
    // Removed whether or not it could be read. For KWin this is the file KWin itself wrote,
    // outside the session's numbered names.
    std::remove(path.c_str());
    Screenshot shot;
    shot.width = picture.width;
    shot.height = picture.height;
    // weston copies a buffer's top byte into its output as alpha: its pixels must be opaque too.
    shot.rgb = config_.desktop == Desktop::Weston ? OpaqueRgb(picture) : Rgb(picture);
    return shot;
}

// Returns the last grab even when it never matched, so that the caller can compare it and say what
// was wrong. rgb must not be empty, or a failed grab would match it. The size is not compared
// here.
Screenshot DesktopSession::WaitForPicture(int index, const std::vector<std::uint8_t>& rgb,
                                          int timeoutMs)
{
    Screenshot shot;
    WaitUntil(std::chrono::milliseconds(timeoutMs), [&] {
        shot = Grab(index);
        return shot.rgb == rgb;
    }, 200ms);
    return shot;
}

namespace {

// Whether the process has ended (a zombie not yet waited for, too).
bool Gone(pid_t pid)
{
    // With a stat line of 42 (my prog) Z 1 the state stands two places after the last ')'. The
    // last one is taken because a program's name may hold parentheses itself. No text at all means
    // that the process is gone.
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// How many lines of a WAYLAND_DEBUG log hold both `object` ("wl_pointer@") and `event`.
int EventsIn(const std::string& log, const std::string& object, const std::string& event)
{
    // Matches by the interface's name without an object number, so events of two pointers in one
    // log are added up. A line counts once at most.
    std::istringstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(object) != std::string::npos && line.find(event) != std::string::npos;
    return n;
}

}  // namespace

// Starts the input helper, which holds its events back until the gate file appears. The file is
// made once the saver's log shows that it can receive them, and the log then tells whether they
// came. Without a helper program, as on weston and cage, it returns false and leaves why
// untouched.
bool DesktopSession::Input(const std::vector<std::string>& actions, pid_t saverPid,
                           const std::string& saverLog, std::string* why)
{
    std::string program;
    if (config_.desktop == Desktop::Kwin)
        program = KwinInputProgram();
    else if (config_.desktop == Desktop::Mutter)
        program = MutterInputProgram();
    if (program.empty())
        return false;
    std::vector<std::string> args = {program};
    const std::string gate = Out() + "/gate-" + std::to_string(runs_++);
    args.insert(args.end(), {"--when", gate});
    args.insert(args.end(), actions.begin(), actions.end());
    // Only actions spelled exactly like this are waited for in the log; others are passed to the
    // helper but not counted.
    int keys = 0, clicks = 0, moves = 0;
    for (const std::string& action : actions) {
        keys += action == "key";
        clicks += action == "click";
        moves += action == "move";
    }
    // Started before the wait for the saver's enter events, as on mutter the keyboard exists only
    // after the helper's own first key.
    Child helper = Start(args);
    const bool listening = WaitUntil(20s, [&] {
        const std::string log = ReadText(saverLog);
        return EventsIn(log, "wl_pointer@", ".enter(") > 0 &&
               (keys == 0 || EventsIn(log, "wl_keyboard@", ".enter(") > 0);
    });
    // The events counted are those after the word: the helper's own first events (the Shift
    // that makes mutter's keyboard) may reach the saver too, and counting them could take the
    // word back before the helper has seen it.
    struct Counts {
        int keys, clicks, moves;
    };
    auto count = [&] {
        const std::string log = ReadText(saverLog);
        return Counts{EventsIn(log, "wl_keyboard@", ".key("), EventsIn(log, "wl_pointer@", ".button("),
                      EventsIn(log, "wl_pointer@", ".motion(")};
    };
    // Taken after the enter events and before the gate is made. Any later, and some of the events
    // asked for could already be in it, and the wait below would then miss them.
    const Counts before = count();
    if (listening)
        std::ofstream(gate) << "go\n";
    // Each press comes before the saver may end on it; moves come one event each.
    const bool came = listening && WaitUntil(20s, [&] {
        if (Gone(saverPid))
            return true;
        // At least as many, not exactly: in Wayland a release is an event of its own. With 2 key
        // lines before and one key asked for, the third line is enough.
        const Counts now = count();
        return now.keys - before.keys >= keys && now.clicks - before.clicks >= clicks &&
               now.moves - before.moves >= moves;
    });
    // Removed once the helper has seen it made (input_gate.h), or it would wait on.
    const bool seen = listening && WaitUntil(20s, [&] {
        return std::ifstream(GateSeen(gate)).good();
    });
    std::remove(gate.c_str());
    std::remove(GateSeen(gate).c_str());
    // Given time to end by itself, since its exit status is part of the result. A helper that has
    // to be killed makes ok false.
    const bool ended = WaitExit(helper, 20000);
    if (!ended)
        StopChild(helper, SIGKILL, 1000);
    const std::string said = ReadStderr(helper);
    close(helper.stderrFd);
    const bool ok = seen && ended && WIFEXITED(helper.status) && WEXITSTATUS(helper.status) == 0;
    // Names the first step that failed, as the later ones fail in its wake. The last case also
    // covers a helper that never showed it had seen the gate. On success the text is empty.
    if (why != nullptr)
        *why = !listening ? "the saver's pointer or keyboard never entered its surface"
               : !came    ? "the saver did not get every event"
               : !ok      ? "the input helper failed: " + said
                          : "";
    return listening && came && ok;
}

// Takes one picture of the process table, then climbs from each process of that name through its
// parents. The kernel cuts comm to 15 bytes, so a longer name must be given cut:
// weston-screenshooter is weston-screensh.
std::vector<pid_t> DescendantsNamed(pid_t ancestor, const std::string& comm)
{
    struct Process {
        pid_t parent;
        std::string comm;
    };
    std::map<pid_t, Process> processes;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            // atoi gives 0 for entries such as self or meminfo, which leaves only the numbered
            // process folders.
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            // pid (comm) state ppid ...: comm may hold spaces and parentheses, so from the last ')'.
            const std::string line = ReadText("/proc/" + std::to_string(pid) + "/stat");
            // In 7 (a (b) c) S 3 the first '(' and the last ')' enclose the name a (b) c, and the
            // parent, 3, is the second word after it. A process that ended since readdir gives no
            // text and is skipped.
            const std::size_t open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            Process process{0, line.substr(open + 1, close - open - 1)};
            rest >> state >> process.parent;
            if (state != "Z")
                processes[pid] = process;
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, process] : processes) {
        if (process.comm != comm)
            continue;
        // With ancestor 100, a shell 101 below it and the program 102 below that, the climb from
        // 102 goes 101, 100 and finds it. It starts at the parent, so the ancestor itself is never
        // a result, and it stops at process 1 or at a parent not in the table.
        for (pid_t up = process.parent; up > 1; ) {
            if (up == ancestor) {
                found.push_back(pid);
                break;
            }
            const auto it = processes.find(up);
            up = it == processes.end() ? 0 : it->second.parent;
        }
    }
    return found;
}

// Finds the session's processes by the runtime folder in their environment and not by parentage,
// so one whose parent has ended, and which now belongs to init, is still found.
std::vector<pid_t> DesktopSession::Programs(const std::string& comm) const
{
    const std::string runtime = std::string("XDG_RUNTIME_DIR=") + File("rt");
    std::vector<pid_t> found;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            const std::string base = "/proc/" + std::to_string(pid);
            std::string name = ReadText(base + "/comm");
            // The kernel ends comm with a newline, which would make each comparison below fail.
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            const std::string stat = ReadText(base + "/stat");
            const std::size_t close = stat.rfind(')');
            if (name != comm || close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0)
                continue;
            // Another user's environment can be read because the tests run as root. If it cannot
            // be read it is empty, and the process is passed over.
            const std::string environ = ReadText(base + "/environ");
            std::size_t at = 0;
            // Entries end in a zero byte and are compared whole, so a folder whose path merely
            // begins like this one does not match. In A=1 followed by B=2 the first entry is bytes
            // 0 to 2, its end is at 3 and the next starts at 4.
            for (std::size_t end; (end = environ.find('\0', at)) != std::string::npos; at = end + 1)
                if (environ.compare(at, end - at, runtime) == 0) {
                    found.push_back(pid);
                    break;
                }
        }
        closedir(proc);
    }
    return found;
}
