/*
 * Runs a compositor and its clients as an unprivileged user in a scratch folder, and ends the
 * compositor when the session object goes. The constructor prepares the folders; an error it
 * leaves makes Launch refuse to start anything. Launch records the socket name once the socket
 * exists, and AsUser hands that name to later clients, so Start and Run belong after a Launch that
 * succeeded. The PNG functions at the end use no session: they turn an image file into plain RGB
 * bytes for comparing.
 */
#include "wayland/headless_session.h"

#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// AsUser spells the same number out in its setpriv arguments; change them together, or the folders
// belong to a user other than the one running.
const uid_t kUser = 65534;  // nobody

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

HeadlessSession::HeadlessSession()
{
    if (dir_.Path().empty()) {
        error_ = "no scratch folder";
        return;
    }
    // Others need search permission here to reach the two folders below.
    chmod(dir_.Path().c_str(), 0755);
    for (const char* name : {"rt", "out"}) {
        const std::string path = File(name);
        // The runtime folder is its user's alone, as the XDG rules ask.
        mkdir(path.c_str(), std::string(name) == "rt" ? 0700 : 0755);
        if (chown(path.c_str(), kUser, kUser) != 0) {
            error_ = "cannot give " + path + " to nobody (the tests run as root)";
            return;
        }
    }
}

HeadlessSession::~HeadlessSession()
{
    if (!innerPidFile_.empty()) {
        std::ifstream in(innerPidFile_);
        pid_t inner = 0;
        // The wrapper (dbus-run-session) then ends by itself and takes down what it started (its
        // bus daemon); a SIGTERM to it before then would leave those behind.
        if (in >> inner && inner > 0 && kill(inner, SIGTERM) == 0)
            WaitExit(compositor_, 5000);
    }
    // Reached with no inner pid file, and also when the wrapper outlasted its 5 seconds.
    if (compositor_.pid > 0 && !compositor_.exited)
        StopChild(compositor_, SIGTERM, 5000);
}

void HeadlessSession::WriteFile(const std::string& name, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mode changes.
    std::ofstream(File(name)) << text;
    chmod(File(name).c_str(), 0644);
}

std::vector<std::string> HeadlessSession::AsUser(
    const std::vector<std::string>& args, const std::map<std::string, std::string>& setEnv) const
{
    std::vector<std::string> all = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups", "env", "HOME=" + dir_.Path(),
                                    "XDG_RUNTIME_DIR=" + File("rt")};
    // A caller's own WAYLAND_DISPLAY wins. During Launch display_ is still empty, so the
    // compositor itself gets none from here.
    if (!display_.empty() && setEnv.count("WAYLAND_DISPLAY") == 0)
        all.push_back("WAYLAND_DISPLAY=" + display_);
    for (const auto& [name, value] : setEnv) {
        if (value.empty()) {
            all.push_back("-u");
            all.push_back(name);
        } else {
            all.push_back(name + "=" + value);
        }
    }
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

bool HeadlessSession::Launch(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env,
                             const std::string& socket)
{
    if (!error_.empty())
        return false;
    // With the tester's own display variables left in, a compositor could open as a window inside
    // that desktop instead of running headless.
    compositor_ = Spawn(AsUser(args, env), {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""},
                                            {"WAYLAND_SOCKET", ""}, {"SWAYSOCK", ""}});
    for (int waited = 0; waited < 20000; waited += 50) {
        // Looking for an early exit first reports a failed start at once, with its stderr, instead
        // of after the full 20 seconds.
        if (WaitExit(compositor_, 0)) {
            error_ = args[0] + " ended at its start: " + ReadStderr(compositor_);
            return false;
        }
        if (Exists(File("rt") + "/" + socket)) {
            display_ = socket;
            return true;
        }
        SleepMs(50);
    }
    error_ = args[0] + " did not make its socket " + socket;
    return false;
}

Child HeadlessSession::Start(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& setEnv)
{
    return Spawn(AsUser(args, setEnv), {{"DISPLAY", ""}, {"WAYLAND_SOCKET", ""}});
}

int HeadlessSession::Run(const std::vector<std::string>& args, int timeoutMs)
{
    Child child = Start(args);
    if (!WaitExit(child, timeoutMs)) {
        StopChild(child, SIGKILL, 1000);
        return -1;
    }
    ReadStderr(child);
    close(child.stderrFd);
    // A child ended by a signal gives -1 as well: exit code 3 returns 3, a crash returns -1.
    return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
}

RgbaPicture ReadRgbaPng(const std::string& path)
{
    RgbaPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    // Set between the two reads: libpng converts to this format, and PNG_IMAGE_SIZE counts by it,
    // so 640x480 needs 1,228,800 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return picture;
    // Filled in only after both reads succeed, so a broken file leaves 0x0 and no pixels.
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba = std::move(rgba);
    return picture;
}

std::vector<std::uint8_t> OpaqueRgb(const RgbaPicture& picture)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        // One pixel that is not opaque empties the whole result: 1 2 3 255 4 5 6 255 gives 1 2 3 4
        // 5 6, but with 254 as the last alpha nothing.
        if (picture.rgba[i + 3] != 255)
            return {};
        rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    return rgb;
}
