// The wallpaper's main.qml as the greeter loads it, under qmlscene, with a stand-in for the
// greeter's `wallpaper` object. qmlscene passes no arguments, so the test writes a copy of this
// file with the array below filled in:
//   [MAIN_QML, OUT, WIDTH, HEIGHT, GRABS, SETTINGS_JSON, STORM]
// GRABS is "hold" (one picture, OUT0.png, once the frame count is reached), "A,B" (OUT0.png
// once A ticks have been stepped, OUT1.png once B have), or "hide": after 5 ticks the wallpaper
// is hidden for 300 ms, then shown until 5 more ticks; the harness ends with status 4 if it
// stepped while hidden. With STORM the wallpaper's size first
// runs through STORM's comma-separated sizes (WxH, any numbers), one a millisecond, before it
// settles at WIDTH x HEIGHT. The harness quits when its pictures are written.
import QtQuick 2.0
import QtQuick.Window 2.2

Window {
    id: window
    property var args: HARNESS_ARGUMENTS
    property var grabs: args[4] === "hold" || args[4] === "hide" ? [] : args[4].split(",").map(Number)
    property int hiddenAt: -1
    property int stepsWhileHidden: -1
    property var storm: args[6] !== "" ? args[6].split(",") : []
    property int stormAt: 0
    property int grabbed: 0
    property bool busy: false
    property bool settled: storm.length === 0
    width: Number(args[2])
    height: Number(args[3])
    visible: true
    color: "black"

    QtObject {
        id: wallpaper
        property string pluginName: "org.tovan.spirals"
        property var configuration: JSON.parse(window.args[5])
        function repaintNeeded() {}
    }

    Loader {
        id: loader
        width: window.width
        height: window.height
        source: window.args[0]
    }

    function spirals() {
        if (loader.item === null)
            return null;
        for (var i = 0; i < loader.item.children.length; ++i)
            if (loader.item.children[i].holding !== undefined)
                return loader.item.children[i];
        return null;
    }

    function save(index) {
        busy = true;
        loader.item.grabToImage(function(result) {
            result.saveToFile(window.args[1] + index + ".png");
            busy = false;
            grabbed = index + 1;
            if (window.args[4] === "hold" || grabbed === grabs.length)
                Qt.quit();
        });
    }

    Timer {
        id: hidden
        interval: 300
        onTriggered: {
            var item = window.spirals();
            window.stepsWhileHidden = item.steps - window.hiddenAt;
            loader.item.visible = true;
        }
    }

    Timer {
        interval: 1
        repeat: true
        running: true
        onTriggered: {
            if (!window.settled) {
                if (window.stormAt < window.storm.length) {
                    var size = window.storm[window.stormAt++].split("x");
                    loader.width = Number(size[0]);
                    loader.height = Number(size[1]);
                } else {
                    loader.width = window.width;
                    loader.height = window.height;
                    window.settled = true;
                }
                return;
            }
            var item = window.spirals();
            if (item === null) {
                if (loader.status === Loader.Error)
                    Qt.exit(3);
                return;
            }
            if (window.busy)
                return;
            if (window.args[4] === "hide") {
                if (window.hiddenAt < 0 && item.steps >= 5) {
                    window.hiddenAt = item.steps;
                    loader.item.visible = false;
                    hidden.start();
                } else if (window.stepsWhileHidden >= 0 && item.steps >= window.hiddenAt + 5) {
                    Qt.exit(window.stepsWhileHidden === 0 ? 0 : 4);
                }
            } else if (window.args[4] === "hold") {
                if (item.holding)
                    window.save(0);
            } else if (window.grabbed < window.grabs.length &&
                       item.steps >= window.grabs[window.grabbed]) {
                window.save(window.grabbed);
            }
        }
    }
}
