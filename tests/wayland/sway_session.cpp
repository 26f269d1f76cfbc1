/*
 * Runs one sway per session on the headless backend and drives it through short-lived client
 * programs. The constructor lays out a scratch folder, spawns sway and waits for its sockets; the
 * display name found there marks the session as usable and goes into the environment of every
 * later client. Commands, grabs and the tree query all go through Start(), and their results come
 * back as files in a folder the unprivileged user can write. The free functions at the end build
 * the expected RGB bytes to compare grabs with.
 */
#include "wayland/sway_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core_frame.h"
#include "wait_until.h"

namespace {

// Must stay equal to the ids given to setpriv in AsUser(); sway's IPC socket name contains it too.
const uid_t kUser = 65534;  // nobody

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A binary PPM (P6, maxval 255), as grim -t ppm writes it.
Screenshot ReadPpm(const std::string& path)
{
    Screenshot shot;
    const std::string data = ReadText(path);
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // A bad header leaves the screenshot empty with size 0x0, the same result as a failed grim.
    if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
        return shot;
    // Exactly one whitespace byte separates maxval from the pixels; left unread, it would shift
    // every channel by one.
    in.get();
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    // A file cut short is refused whole, so a screenshot never has a size without all its pixels.
    if (data.size() < at + size)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(at + size));
    return shot;
}

}  // namespace

std::string MissingPrograms(const std::vector<std::string>& programs)
{
    std::string missing;
    for (const std::string& program : programs)
        if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0)
            missing += (missing.empty() ? "" : ", ") + program;
    if (missing.empty())
        return missing;
    return "not installed: " + missing + " (scripts/install-deps.sh test installs them)";
}

std::vector<std::string> AsUser(const std::string& home, const std::string& runtime,
                                const std::map<std::string, std::string>& env,
                                const std::vector<std::string>& args)
{
    // env takes its -u options only before the first NAME=VALUE: after one, "-u" would be run
    // as the command. So every unset comes first.
    std::vector<std::string> all = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups", "env"};
    for (const auto& [name, value] : env) {
        if (value.empty()) {
            all.push_back("-u");
            all.push_back(name);
        }
    }
    all.push_back("HOME=" + home);
    all.push_back("XDG_RUNTIME_DIR=" + runtime);
    // With DISPLAY empty and WAYLAND_DISPLAY=wayland-1 the command becomes: env -u DISPLAY
    // HOME=... XDG_RUNTIME_DIR=... WAYLAND_DISPLAY=wayland-1, then the program.
    for (const auto& [name, value] : env) {
        if (!value.empty())
            all.push_back(name + "=" + value);
    }
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

SwaySession::SwaySession(const std::string& config)
{
    // Each early return leaves display_ empty, which is what makes Ok() false.
    if (dir_.Path().empty()) {
        error_ = "no scratch folder";
        return;
    }
    // The user must reach the config and its runtime folder; the runtime folder is its own.
    chmod(dir_.Path().c_str(), 0755);
    const std::string runtime = File("rt");
    mkdir(runtime.c_str(), 0700);
    if (chown(runtime.c_str(), kUser, kUser) != 0) {
        error_ = "cannot give the runtime folder to nobody (the tests run as root)";
        return;
    }
    // Clients write their grabs and other results here, since the scratch folder itself is not
    // given to them.
    const std::string out = File("out");
    mkdir(out.c_str(), 0755);
    if (chown(out.c_str(), kUser, kUser) != 0) {
        error_ = "cannot give the output folder to nobody";
        return;
    }
    {
        // The inner scope closes the file, so the whole config is on disk before sway reads it.
        std::ofstream file(File("config"));
        file << "xwayland disable\n" << config << "\n";
    }
    chmod(File("config").c_str(), 0644);
    // setpriv and env each replace themselves with the next program, so the spawned pid becomes
    // sway's own; the IPC path below depends on that.
    sway_ = Spawn(AsUser(dir_.Path(), runtime,
                         {{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"},
                          {"WLR_LIBINPUT_NO_DEVICES", "1"}},
                         {"sway", "-c", File("config")}),
                  {{"WAYLAND_DISPLAY", ""}, {"SWAYSOCK", ""}, {"DISPLAY", ""}});
    // The sockets appear once sway is up; the IPC one is named after sway's pid.
    const std::string ipc = runtime + "/sway-ipc." + std::to_string(kUser) + "." +
                            std::to_string(sway_.pid) + ".sock";
    bool ended = false;
    WaitUntil(15s, [&] {
        // Checked first so that a sway that fails at once ends the wait instead of using up the 15
        // seconds.
        if (WaitExit(sway_, 0)) {
            ended = true;
            return true;
        }
        if (!Exists(ipc))
            return false;
        // The runtime folder belongs to this session alone, so whichever wayland-N is found there
        // is this sway's.
        for (int n = 0; n < 32 && display_.empty(); ++n)
            if (Exists(runtime + "/wayland-" + std::to_string(n)))
                display_ = "wayland-" + std::to_string(n);
        return !display_.empty();
    });
    if (ended) {
        error_ = "sway ended at its start: " + ReadStderr(sway_);
        return;
    }
    swaysock_ = ipc;
    if (display_.empty())
        error_ = "sway did not make its sockets";
}

SwaySession::~SwaySession()
{
    // The input devices are clients of sway, so they are stopped while it still runs.
    if (devices_.pid > 0)
        StopChild(devices_, SIGTERM, 2000);
    if (sway_.pid > 0 && !sway_.exited)
        StopChild(sway_, SIGTERM, 5000);
}

Child SwaySession::Start(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& setEnv)
{
    std::map<std::string, std::string> env = {{"WAYLAND_DISPLAY", display_},
                                              {"SWAYSOCK", swaysock_}};
    // Applied over the defaults, so a test can replace WAYLAND_DISPLAY or, with an empty value,
    // unset it.
    for (const auto& [name, value] : setEnv)
        env[name] = value;
    return Spawn(AsUser(dir_.Path(), File("rt"), env, args), {{"DISPLAY", ""}});
}

int SwaySession::Run(const std::vector<std::string>& args)
{
    Child child = Start(args);
    if (!WaitExit(child, 20000)) {
        StopChild(child, SIGKILL, 1000);
        return -1;
    }
    ReadStderr(child);
    // Polling calls this many times, and each child brings its own descriptor.
    close(child.stderrFd);
    // A program ended by a signal has no exit status and also gives -1.
    return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
}

bool SwaySession::Swaymsg(const std::vector<std::string>& words)
{
    std::vector<std::string> args = {"swaymsg", "-q"};
    args.insert(args.end(), words.begin(), words.end());
    return Run(args) == 0;
}

Screenshot SwaySession::Grab(const std::string& output, const std::string& region)
{
    // The counter gives every grab a new file, so a failed one can't be mistaken for an earlier
    // picture.
    const std::string path = File("out") + "/grab-" + std::to_string(grabs_++) + ".ppm";
    // A region takes precedence; the output name is then not used.
    const std::vector<std::string> where = region.empty() ? std::vector<std::string>{"-o", output}
                                                          : std::vector<std::string>{"-g", region};
    std::vector<std::string> args = {"grim", "-t", "ppm"};
    args.insert(args.end(), where.begin(), where.end());
    args.push_back(path);
    if (Run(args) != 0)
        return Screenshot();
    Screenshot shot = ReadPpm(path);
    std::remove(path.c_str());
    return shot;
}

Screenshot SwaySession::WaitForPicture(const std::string& output,
                                       const std::vector<std::uint8_t>& rgb, int timeoutMs,
                                       const std::string& region)
{
    Screenshot shot;
    WaitUntil(std::chrono::milliseconds(timeoutMs), [&] {
        shot = Grab(output, region);
        // Only the bytes are compared, not width and height. A grab that fails is empty, so it
        // just leads to another try.
        return shot.rgb == rgb;
    }, 100ms);
    return shot;
}

bool SwaySession::WaitForTovan(int timeoutMs)
{
    const std::string tree = File("out") + "/tree.json";
    return WaitUntil(std::chrono::milliseconds(timeoutMs), [&] {
        // The shell does the redirection as the session's user, and empties the file on each try
        // before swaymsg fills it.
        Child child = Start({"sh", "-c", "swaymsg -t get_tree > " + tree});
        WaitExit(child, 5000);
        close(child.stderrFd);
        const std::string text = ReadText(tree);
        // This is a plain text match, so it depends on the single space after each colon.
        return text.find("\"app_id\": \"tovan\"") != std::string::npos &&
               text.find("\"visible\": true") != std::string::npos;
    });
}

bool SwaySession::AddInputDevices()
{
    const std::string ready = File("out") + "/devices-ready";
    devices_ = Start({TOVAN_INPUT_DEVICES_EXE, ready});
    // The helper's exit also ends the wait, so the file is checked again to tell readiness from an
    // early end. On success the helper keeps running until the destructor.
    return WaitUntil(5s, [&] { return Exists(ready) || WaitExit(devices_, 0); }, 20ms) &&
           Exists(ready);
}

std::vector<std::uint8_t> CoreRgb(int width, int height, std::uint32_t seed, int frames,
                                  const std::vector<PictureSize>& resizes)
{
    RenderCoreFrame(width, height, seed, frames);
    // Resizes come after all the ticks and in order, since the picture is read from the shared
    // g_frameImage only at the end.
    for (const PictureSize& size : resizes)
        ResizeCoreFrame(size.width, size.height);
    return PictureRgb(g_frameImage);
}

std::vector<std::uint8_t> CropRgb(const std::vector<std::uint8_t>& rgb, int pictureWidth, int x,
                                  int y, int width, int height)
{
    std::vector<std::uint8_t> out;
    for (int row = y; row < y + height; ++row) {
        // The rectangle must lie inside the picture, as nothing is clipped. In a picture 4 wide, x
        // 1 and y 2 start at byte (2 * 4 + 1) * 3 = 27.
        const auto start = rgb.begin() + (static_cast<std::ptrdiff_t>(row) * pictureWidth + x) * 3;
        out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(width) * 3);
    }
    return out;
}

std::vector<std::uint8_t> EnlargeRgb(const std::vector<std::uint8_t>& rgb, int width, int height,
                                     int factor)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height * factor; ++y)
        for (int x = 0; x < width * factor; ++x) {
            // Integer division maps a block back to its source pixel: with width 3 and factor 2,
            // (5, 3) comes from (2, 1), at byte (1 * 3 + 2) * 3 = 15.
            const std::size_t at = (static_cast<std::size_t>(y / factor) * width + x / factor) * 3;
            out.insert(out.end(), rgb.begin() + static_cast<std::ptrdiff_t>(at),
                       rgb.begin() + static_cast<std::ptrdiff_t>(at + 3));
        }
    return out;
}
