/*
 * Starts a headless compositor of a chosen size and scale and compares its screen with an expected
 * picture. Grab runs the screenshot program in the session's output folder, then reads and deletes
 * the PNG it leaves there. WaitForPicture repeats that until the picture matches or the time is
 * up.
 */
#include "wayland/weston_session.h"

#include <dirent.h>

#include <cstdio>

WestonSession::WestonSession(int width, int height, int scale)
{
    // No idle blanking and no lock of its own: nothing but the client on the output.
    WriteFile("weston.ini", "[core]\nidle-time=0\n[shell]\nlocking=false\n");
    Launch({"weston", "--backend=headless-backend.so", "--width=" + std::to_string(width),
            "--height=" + std::to_string(height), "--scale=" + std::to_string(scale),
            "--use-pixman", "--debug", "--config=" + File("weston.ini"), "--socket=tovan-weston"},
           {}, "tovan-weston");
}

RgbaPicture WestonSession::Grab()
{
    // weston-screenshooter writes wayland-screenshot-*.png into its working folder.
    if (Run({"sh", "-c", "cd '" + Out() + "' && exec weston-screenshooter"}) != 0)
        return RgbaPicture();
    RgbaPicture picture;
    if (DIR* dir = opendir(Out().c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("wayland-screenshot-", 0) != 0)
                continue;
            picture = ReadRgbaPng(Out() + "/" + name);
            // Deleted once read, so that the next Grab cannot pick up this picture again.
            std::remove((Out() + "/" + name).c_str());
        }
        closedir(dir);
    }
    return picture;
}

RgbaPicture WestonSession::WaitForPicture(const std::vector<std::uint8_t>& rgb, int timeoutMs)
{
    RgbaPicture shot;
    // The count covers the sleeps and not the time the grabs take: 500 ms means grabs at 0, 200,
    // 400 and 600.
    for (int waited = 0;; waited += 200) {
        shot = Grab();
        if (OpaqueRgb(shot) == rgb || waited >= timeoutMs)
            return shot;
        SleepMs(200);
    }
}
