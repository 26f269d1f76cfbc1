// The wallpaper: black, with the spirals over it from its top-left corner. Where the module
// cannot be loaded this file fails to load, and the lock screen shows black with its own
// controls working.
import QtQuick 2.0
import org.tovan.spirals 1.0

Rectangle {
    id: root
    color: "black"

    function setting(name) {
        var value = wallpaper.configuration[name];
        return value === undefined || value === null ? "" : String(value);
    }

    Spirals {
        areaWidth: root.width
        areaHeight: root.height
        // As text, whatever the settings hold; a missing one is empty (the default).
        delay: setting("Delay")
        seed: setting("Seed")
        frames: setting("Frames")
        pictureScale: setting("Scale")
    }
}
