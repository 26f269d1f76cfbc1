#include "shell/command_line.h"

#include <cstdlib>
#include <cstring>

#include "shell/saver_globals.h"

const char* const SWITCH_TEXTS[SWITCH_COUNT] = {
    "-c", "-C", "/c", "/C",
    "-p", "-P", "/p", "/P",
    "-s", "-S", "/s", "/S",
    "-a", "-A", "/a", "/A",
};

const std::int16_t SWITCH_MODES[SWITCH_COUNT] = {
    ModeConfigure, ModeConfigure, ModeConfigure, ModeConfigure,
    ModePreview, ModePreview, ModePreview, ModePreview,
    ModeSaver, ModeSaver, ModeSaver, ModeSaver,
    ModeChangePassword, ModeChangePassword, ModeChangePassword, ModeChangePassword,
};

int ParseCommandLine(const char* commandLine, HWND* hwndOut, std::int16_t* modeOut)
{
    *hwndOut = nullptr;
    if (std::strlen(commandLine) == 0) {
        *modeOut = ModeConfigure;
        return 0;
    }
    // The table's order decides, not the position in the text: "/s /c" is configure.
    for (int i = 0; i < SWITCH_COUNT; ++i) {
        const char* found = std::strstr(commandLine, SWITCH_TEXTS[i]);
        if (found == nullptr)
            continue;
        *modeOut = SWITCH_MODES[i];
        // atol, as Windows passes it: "/p 1234" and "/p1234" both give 1234, "/p:1234" gives 0.
        // The handle is a 32-bit number even in the 64-bit build (window handles fit in 32 bits).
        const std::int32_t number = static_cast<std::int32_t>(std::atol(found + 2));
        *hwndOut = reinterpret_cast<HWND>(static_cast<INT_PTR>(number));
        if (number == 0)
            *hwndOut = GetForegroundWindow();
        return 0;
    }
    return 1;
}
