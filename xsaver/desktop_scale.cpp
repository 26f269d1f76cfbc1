/*
 * Turns the Xft.dpi entry of the display's resource text into a picture scale, passing on 0 as the
 * dpi when the entry is missing or is not a finite number.
 */
#include "xsaver/desktop_scale.h"

#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>

#include "convert/picture_scale.h"

int PictureScaleForResources(const char* resources)
{
    if (resources == nullptr)
        return 1;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr)
        return 1;
    char* type = nullptr;
    XrmValue value = {};
    double dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        char* end = nullptr;
        dpi = std::strtod(value.addr, &end);
        // Only a number, with nothing but blanks after it.
        while (end != nullptr && (*end == ' ' || *end == '\t'))
            ++end;
        // "144 " passes as 144, while "144dpi" stops at the d and counts as no setting.
        if (end == value.addr || end == nullptr || *end != '\0' || !std::isfinite(dpi))
            dpi = 0;
    }
    // value.addr points into the database's own memory, so the number has to be read before this.
    XrmDestroyDatabase(database);
    return PictureScaleForDpi(dpi);
}

int DesktopPictureScale(Display* display)
{
    return PictureScaleForResources(XResourceManagerString(display));
}
