// The wallpaper's main.qml under qmlscene, as the greeter loads it (the module found through
// QML2_IMPORT_PATH, a stand-in for the greeter's `wallpaper` object; harness.qml): the picture it
// shows is the core's, for any settings the greeter may hand it, at any size it is given.
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"
#include "xsaver/x_test_support.h"

namespace {

// Drives the wallpaper's main.qml in a separate qmlscene process and judges it by the pictures and
// the stderr text it leaves. A test fills a HarnessRun, RunHarness writes it into a copy of
// harness.qml in a temporary folder, runs that and returns a HarnessResult. ExpectCleanEnd then
// checks how the process ended, before the test looks at the pictures. Where seed and frame count
// are fixed, the pixels are compared with a frame computed by the core in this process; elsewhere
// the tests only ask that pictures differ from each other or from black.
const char* const kQmlScene = "/usr/lib/qt5/bin/qmlscene";

// Three bytes a pixel with no padding between rows, so pixel (x, y) starts at 3 * (y * width + x).
// A width of 0 means that no picture could be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

// Gives an empty Picture for a file that is missing or broken; RunHarness relies on this to find
// the end of the numbered pictures.
Picture ReadPicture(const std::string& path)
{
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    // The format must be set after the header is read and before PNG_IMAGE_SIZE, which works out
    // the buffer's size from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb = std::move(rgb);
    return picture;
}

// A JSON string of plain text (the settings and paths here hold no quotes or backslashes but
// those escaped).
std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // JSON allows no raw tab inside a string, so it is written as an escape.
        if (c == '\t') {
            out += "\\t";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// What one run asks of the harness. Setting values are text, not numbers, so that a test can hand
// over "big" or "-2" just as a settings file could.
struct HarnessRun {
    int width = 0, height = 0;
    std::string grabs = "hold";
    std::vector<std::pair<std::string, std::string>> settings;  // name, value as the file holds it
    std::string storm;  // sizes the wallpaper runs through first, "WxH,WxH,..."
};

// The defaults describe a failed run: status is a raw wait status, and -1 does not count as a
// normal exit. When ended is false the process was killed at the time limit.
struct HarnessResult {
    bool ended = false;
    int status = -1;
    std::string stderrText;
    std::vector<Picture> pictures;
};

// Runs the harness to its end (a minute at most) and reads the pictures it wrote.
HarnessResult RunHarness(const TempDir& dir, const HarnessRun& run)
{
    std::string settings = "{";
    // The text holds only the opening brace before the first setting, so a size above 1 means that
    // a comma is due.
    for (const auto& setting : run.settings)
        settings += (settings.size() > 1 ? "," : "") + Json(setting.first) + ":" + Json(setting.second);
    settings += "}";
    const std::string out = dir / "grab";
    // Each argument is a string, numbers included, and their order is what the harness reads them
    // by. The settings are encoded twice: {"Seed":"7"} is itself passed through Json, so it
    // arrives as one string with its inner quotes escaped.
    const std::string arguments = "[" + Json(std::string("file://") + TOVAN_WALLPAPER_DIR +
                                             "/contents/ui/main.qml") +
                                  ", " + Json(out) + ", " + Json(std::to_string(run.width)) + ", " +
                                  Json(std::to_string(run.height)) + ", " + Json(run.grabs) + ", " +
                                  Json(settings) + ", " + Json(run.storm) + "]";
    std::ifstream in(TOVAN_HARNESS_QML);
    std::stringstream text;
    text << in.rdbuf();
    std::string harness = text.str();
    // 17 is the length of the placeholder HARNESS_ARGUMENTS. If the template lacks that word, find
    // gives npos and replace throws, so the run stops here.
    harness.replace(harness.find("HARNESS_ARGUMENTS"), 17, arguments);
    const std::string harnessPath = dir / "harness.qml";
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // qmlscene starts.
    std::ofstream(harnessPath) << harness;
    mkdir((dir / "runtime").c_str(), 0700);

    std::map<std::string, std::string> env = {
        {"QT_QPA_PLATFORM", "offscreen"},     {"QT_QUICK_BACKEND", "software"},
        {"QML2_IMPORT_PATH", TOVAN_QML_IMPORT_DIR}, {"XDG_RUNTIME_DIR", dir / "runtime"},
        {"QT_SCALE_FACTOR", ""},              {"QT_SCREEN_SCALE_FACTORS", ""},
    };
    // qmlscene itself is not built with AddressSanitizer, so the runtime has to be preloaded for
    // an instrumented module to load into it.
    if (std::string(TOVAN_ASAN_RUNTIME) != "") {
        env["LD_PRELOAD"] = TOVAN_ASAN_RUNTIME;
        // Qt's own allocations are never all freed; what matters is a fault in the module.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    Child child = Spawn({kQmlScene, harnessPath}, env);
    HarnessResult result;
    result.ended = WaitExit(child, 60000);
    if (!result.ended)
        StopChild(child, SIGKILL, 5000);
    result.stderrText = ReadStderr(child);
    result.status = child.status;
    // Reads grab0.png, grab1.png and so on up to the first that cannot be read. A gap would hide
    // the later ones, which is why the tests assert the number of pictures.
    for (int i = 0;; ++i) {
        Picture picture = ReadPicture(out + std::to_string(i) + ".png");
        if (picture.width == 0)
            break;
        result.pictures.push_back(std::move(picture));
    }
    return result;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it must
// be the test body that returns.
#define SKIP_WITHOUT_QMLSCENE()                                                                   \
    if (access(kQmlScene, X_OK) != 0)                                                           \
    GTEST_SKIP() << "not installed: qmlscene (scripts/install-deps.sh test installs qmlscene)"

// The stderr searches are needed besides the exit status, since UndefinedBehaviorSanitizer by
// default reports a "runtime error" and lets the program go on to exit with 0.
void ExpectCleanEnd(const HarnessResult& result)
{
    EXPECT_TRUE(result.ended) << result.stderrText;
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.stderrText;
    EXPECT_EQ(result.stderrText.find("Sanitizer"), std::string::npos) << result.stderrText;
    EXPECT_EQ(result.stderrText.find("runtime error"), std::string::npos) << result.stderrText;
}

struct FrameCase {
    const char* what;
    int width, height;
    std::vector<std::pair<std::string, std::string>> settings;
    int scale;            // the picture scale the settings come to
    bool settingsRefused; // a line on stderr says a value was not allowed
};

TEST(WallpaperQml, ShowsTheCoresFrameForTheSettingsOrTheirDefaults)
{
    SKIP_WITHOUT_QMLSCENE();
    const FrameCase cases[] = {
        {"plain", 320, 200, {{"Seed", "7"}, {"Frames", "60"}, {"Delay", "1000"}}, 1, false},
        {"scale 2, odd size", 321, 203,
         {{"Seed", "3"}, {"Frames", "45"}, {"Delay", "1000"}, {"Scale", "2"}}, 2, false},
        {"scale 3", 200, 130, {{"Seed", "11"}, {"Frames", "40"}, {"Delay", "0"}, {"Scale", "3"}},
         3, false},
        // The main.xml defaults, as plain text.
        {"auto scale", 256, 160,
         {{"Seed", "5"}, {"Frames", "30"}, {"Delay", "2000"}, {"Scale", "auto"}}, 1, false},
        // Hostile values keep the defaults (scale auto: 1 here).
        {"huge scale", 240, 150, {{"Seed", "9"}, {"Frames", "30"}, {"Scale", "99999999999999999999"}},
         1, true},
        {"negative scale", 240, 150, {{"Seed", "9"}, {"Frames", "30"}, {"Scale", "-2"}}, 1, true},
        {"words", 240, 150, {{"Seed", "9"}, {"Frames", "30"}, {"Scale", "big"}, {"Delay", "soon"}},
         1, true},
        {"negative delay", 240, 150, {{"Seed", "9"}, {"Frames", "30"}, {"Delay", "-50000"}}, 1, true},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        HarnessRun run;
        run.width = c.width;
        run.height = c.height;
        run.settings = c.settings;
        const HarnessResult result = RunHarness(dir, run);
        ExpectCleanEnd(result);
        // Compared both ways: a refused value without its line fails, and so does such a line when
        // all values were allowed.
        EXPECT_EQ(result.stderrText.find("the default is used") != std::string::npos,
                  c.settingsRefused)
            << result.stderrText;
        ASSERT_EQ(result.pictures.size(), 1u) << result.stderrText;
        const Picture& shown = result.pictures[0];
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        // The expected frame follows from the case's own Seed and Frames, so each case must give
        // both as plain numbers; stoul and stoi throw on words.
        std::uint32_t seed = 0;
        int frames = 0;
        for (const auto& s : c.settings) {
            if (s.first == "Seed")
                seed = static_cast<std::uint32_t>(std::stoul(s.second));
            if (s.first == "Frames")
                frames = std::stoi(s.second);
        }
        const std::vector<std::uint8_t> core =
            ScaledCoreFrameRgb(c.width, c.height, c.scale, seed, frames);
        EXPECT_EQ(DifferingPixels(shown.rgb, core), 0);
    }
}

// An empty, negative or non-numeric Frames must leave the animation running, so the later grab has
// to differ from the earlier. No seed is set, so there is no core frame to compare with.
TEST(WallpaperQml, ChangesBetweenTwoPicturesWithoutAFrameCount)
{
    SKIP_WITHOUT_QMLSCENE();
    for (const char* frames : {"", "-1", "many"}) {
        SCOPED_TRACE(std::string("frames '") + frames + "'");
        TempDir dir;
        HarnessRun run;
        run.width = 200;
        run.height = 120;
        run.grabs = "5,25";
        run.settings = {{"Delay", "2000"}, {"Frames", frames}};
        const HarnessResult result = RunHarness(dir, run);
        ExpectCleanEnd(result);
        ASSERT_EQ(result.pictures.size(), 2u) << result.stderrText;
        EXPECT_GT(DifferingPixels(result.pictures[0].rgb, result.pictures[1].rgb), 0);
    }
}

// Hidden (QML visible false, as the greeter hides its wallpaper), it steps nothing; shown
// again, it goes on.
TEST(WallpaperQml, StepsNothingWhileHiddenAndGoesOnWhenShown)
{
    SKIP_WITHOUT_QMLSCENE();
    TempDir dir;
    HarnessRun run;
    run.width = 200;
    run.height = 120;
    // No picture is compared in this mode; a failure reaches the test only through the exit status
    // and stderr that ExpectCleanEnd checks.
    run.grabs = "hide";
    run.settings = {{"Delay", "1000"}};
    const HarnessResult result = RunHarness(dir, run);
    ExpectCleanEnd(result);
}

TEST(WallpaperQml, AScreenPastThePictureLimitShowsThePictureAtItsTopLeftAndBlackBeyond)
{
    SKIP_WITHOUT_QMLSCENE();
    TempDir dir;
    HarnessRun run;
    // 33 columns more than the limit of 32767, so columns 32767 to 32799 must be black.
    run.width = 32800;
    run.height = 24;
    run.settings = {{"Seed", "2"}, {"Frames", "40"}, {"Delay", "1000"}};
    const HarnessResult result = RunHarness(dir, run);
    ExpectCleanEnd(result);
    ASSERT_EQ(result.pictures.size(), 1u) << result.stderrText;
    const Picture& shown = result.pictures[0];
    ASSERT_EQ(shown.width, 32800);
    const int limit = 32767;
    const std::vector<std::uint8_t> core = CoreFrameRgb(limit, 24, 2, 40);
    // Were the core's frame itself black, a wallpaper that drew nothing would pass the comparison
    // below.
    ASSERT_GT(DifferingPixels(core, std::vector<std::uint8_t>(core.size(), 0)), 0);
    int differing = 0, lit = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < shown.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // The two buffers have different row lengths, so each is indexed by its own width:
                // row 1 starts at pixel 32800 in the shown picture and at 32767 in the core's.
                const std::uint8_t v = shown.rgb[3 * (std::size_t(y) * shown.width + x) + c];
                if (x < limit)
                    differing += v != core[3 * (std::size_t(y) * limit + x) + c];
                else
                    lit += v != 0;
            }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(lit, 0);
}

TEST(WallpaperQml, OutlivesAResizeStormAndShowsThePictureAtTheSizeItSettlesAt)
{
    SKIP_WITHOUT_QMLSCENE();
    // Sizes a layout may pass through, and hostile ones: none, negative, not numbers, past the
    // picture limit, past any memory, and back.
    std::string storm;
    const char* sizes[] = {"0x0",       "-5x-5",     "NaNxNaN",   "1x1",     "40000x30",
                           "30x40000",  "1e12x1e12", "-1e12x7",   "17x9",    "Infinityx5",
                           "32768x2",   "640x480",   "2x32768",   "3x3",     "99999x99999"};
    // Eight rounds of 15 sizes make 120 changes. Repeating the list also covers the step from its
    // huge last size back to 0x0.
    for (int round = 0; round < 8; ++round)
        for (const char* size : sizes)
            storm += (storm.empty() ? "" : ",") + std::string(size);
    TempDir dir;
    HarnessRun run;
    run.width = 160;
    run.height = 100;
    run.grabs = "1,400";
    run.settings = {{"Delay", "1000"}};
    run.storm = storm;
    const HarnessResult result = RunHarness(dir, run);
    ExpectCleanEnd(result);
    ASSERT_EQ(result.pictures.size(), 2u) << result.stderrText;
    // Only the last picture is judged, as the first may be taken while sizes still change. With no
    // seed set, "not black" stands in for a comparison with the core.
    EXPECT_EQ(result.pictures[1].width, 160);
    EXPECT_EQ(result.pictures[1].height, 100);
    EXPECT_GT(DifferingPixels(result.pictures[1].rgb,
                              std::vector<std::uint8_t>(result.pictures[1].rgb.size(), 0)),
              0);
}

}  // namespace
