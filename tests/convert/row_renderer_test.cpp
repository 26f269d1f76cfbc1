// The row renderer (DrawStateInto, DrawStateAreas: each changed row summed in a row buffer and
// written once into a target's layout at its scale, with the mask of the memory's last draw)
// against the plain reference it stands for: CDibImage::FillRect and one
// CDibImage::AddGouraudQuad per live particle into a 24-bit picture of the extent, each picture
// pixel then set per device pixel in the layout from its channel masks. Every device byte is
// compared after every tick of random runs, at scales 1 to 8, at odd sizes and in every layout a
// target takes (X visuals, wl_shm's XRGB8888, the page's staging; the 24-bit picture, summed in
// place, has its own in tests/spiral/), and every device byte that changed lies in the damage
// between the two draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/random15.h"
#include "convert/canvas_rgba.h"
#include "convert/picture_scale.h"
#include "convert/pixel_format.h"
#include "convert/xrgb_target.h"
#include "core_frame.h"
#include "image/block_mask.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_state.h"
#include "spiral/spiral_step.h"

namespace {

// Staged: the page's target, which holds only each damage rectangle; its device memory is a
// canvas that each frame's rectangles are put into, as the page puts them. Xrgb: the Wayland
// saver's buffers.
enum class Kind { Format, Staged, Xrgb };

struct Layout {
    const char* name;
    Kind kind;
    std::uint32_t red, green, blue;
    int bitsPerPixel;
    bool msbFirst;
};

const Layout kLayouts[] = {
    {"XRGB8888 (X's usual 32 bits, wl_shm), LSB first", Kind::Format, 0xFF0000, 0xFF00, 0xFF, 32, false},
    {"32 bits, MSB first", Kind::Format, 0xFF0000, 0xFF00, 0xFF, 32, true},
    {"32 bits, red in the low byte", Kind::Format, 0xFF, 0xFF00, 0xFF0000, 32, false},
    {"24 bits packed, LSB first", Kind::Format, 0xFF0000, 0xFF00, 0xFF, 24, false},
    {"24 bits packed, MSB first", Kind::Format, 0xFF0000, 0xFF00, 0xFF, 24, true},
    {"16 bits 565, LSB first", Kind::Format, 0xF800, 0x07E0, 0x001F, 16, false},
    {"16 bits 565, MSB first", Kind::Format, 0xF800, 0x07E0, 0x001F, 16, true},
    {"15 bits 555", Kind::Format, 0x7C00, 0x03E0, 0x001F, 16, false},
    {"8 bits 332", Kind::Format, 0xE0, 0x1C, 0x03, 8, false},
    {"canvas RGBA put from a staging buffer per damage rectangle (the page)", Kind::Staged, 0, 0, 0, 32, false},
    {"wl_shm XRGB8888, its top byte 0xff", Kind::Xrgb, 0xFF0000, 0xFF00, 0xFF, 32, false},
};
const int kLayoutCount = sizeof(kLayouts) / sizeof(kLayouts[0]);

// The reference's format of XRGB8888 with its top byte 0xff: the channel tables, the top byte in
// the blue table (as the Wayland saver's conversion had it).
bool MakeOpaqueXrgbFormat(PixelFormat& format)
{
    if (!MakePixelFormat(0xFF0000, 0xFF00, 0xFF, 32, false, format))
        return false;
    for (std::uint32_t& pixel : format.blue)
        pixel |= 0xff000000u;
    format.wholeBytes = false;
    return true;
}

// One layout's device memory, written by the row renderer or by the reference.
struct Device {
    const Layout* layout = nullptr;
    int width = 0, height = 0, scale = 1, stride = 0, bytes = 0;
    PixelFormat format;
    std::vector<std::uint8_t> memory;  // Format, Xrgb and Staged (the canvas)
    std::vector<std::uint8_t> staging;  // Staged
    CPixelFormatTarget formatTarget;
    CCanvasStagedTarget stagedTarget;
    CXrgb8888Target xrgbTarget;

    DrawnMemory masks;  // what the memory holds: the mask of its last draw
    FrameDamage damage;  // between its last two draws

    CRowTarget& Target()
    {
        if (layout->kind == Kind::Xrgb)
            return xrgbTarget;
        return formatTarget;
    }
    // The state drawn into the memory by the call for its kind, with its mask; returns whether
    // the memory held nothing known (then the damage is the whole picture).
    bool Draw()
    {
        const bool whole = !masks.known;
        if (layout->kind == Kind::Staged) {
            MarkState(masks.drawn);
            DamageBetweenDraws(masks.Held(), masks.drawn, damage);
            DrawStateAreas(stagedTarget, masks.drawn, damage);
        } else {
            DrawStateInto(Target(), masks.Held(), masks.drawn);
            DamageBetweenDraws(masks.Held(), masks.drawn, damage);
        }
        masks.Keep();
        return whole;
    }
    // New memory of this size, filled with stray bytes, so that a draw that wrote less than the
    // whole picture shows. Nothing of it is known.
    void Make(const Layout& l, int w, int h, int s, std::uint8_t stray)
    {
        layout = &l;
        masks.Forget();
        width = w;
        height = h;
        scale = s;
        bytes = l.bitsPerPixel / 8;
        if (l.kind == Kind::Format) {
            ASSERT_TRUE(MakePixelFormat(l.red, l.green, l.blue, l.bitsPerPixel, l.msbFirst, format));
        }
        if (l.kind == Kind::Xrgb) {
            ASSERT_TRUE(MakeOpaqueXrgbFormat(format));
        }
        stride = w * bytes + 8;  // padded rows: nothing may be written past a row's pixels
        memory.assign(static_cast<std::size_t>(stride) * h, stray);
        if (l.kind == Kind::Format) {
            formatTarget.Bind(format, memory.data(), stride, w, h, s);
        } else if (l.kind == Kind::Staged) {
            // Stray bytes in the staging too: a rectangle's pixel left unwritten is put as one.
            staging.assign(CCanvasStagedTarget::StagingBytes(w, h), static_cast<std::uint8_t>(stray ^ 0x3C));
            ASSERT_TRUE(stagedTarget.Bind(staging.data(), staging.size(), w, h, s));
        } else {
            xrgbTarget.Bind(memory.data(), stride, w, h, 0, 0, s);
        }
    }
    // For Staged, what the page does after a frame: each of the target's rectangles put into the
    // canvas from its place in the staging buffer. The rectangles are the frame's damage at the
    // scale, clipped to the canvas, each within the staging buffer and apart from the others.
    std::string Present()
    {
        if (layout->kind != Kind::Staged)
            return "";
        std::int32_t expected = 0;
        for (int i = 0; i < damage.count; ++i) {
            DamageRect d = ScaleRect(damage.rects[i], scale);
            if (!ClipRect(d, width, height))
                continue;
            if (expected >= stagedTarget.GetCount())
                return "too few staged rectangles";
            const DamageRect r = stagedTarget.GetRects()[expected];
            if (r.left != d.left || r.top != d.top || r.right != d.right || r.bottom != d.bottom)
                return "staged rectangle " + std::to_string(expected) + " is not the damage's";
            ++expected;
        }
        if (expected != stagedTarget.GetCount())
            return "too many staged rectangles";
        std::size_t lastEnd = 0;
        for (int k = 0; k < stagedTarget.GetCount(); ++k) {
            const DamageRect r = stagedTarget.GetRects()[k];
            const std::size_t row = 4 * static_cast<std::size_t>(r.right - r.left);
            const std::size_t at = static_cast<std::size_t>(stagedTarget.GetOffsets()[k]);
            if (at % row != 0 || at < lastEnd || at + row * (r.bottom - r.top) > staging.size())
                return "staged rectangle " + std::to_string(k) + " is misplaced";
            lastEnd = at + row * (r.bottom - r.top);
            for (int y = r.top; y < r.bottom; ++y)
                std::memcpy(memory.data() + static_cast<std::size_t>(y) * stride + 4 * static_cast<std::size_t>(r.left),
                            staging.data() + at + (y - r.top) * row, row);
        }
        return "";
    }
    // The device pixel (x, y)'s bytes.
    const std::uint8_t* Pixel(int x, int y) const
    {
        return memory.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * bytes;
    }
};

// The reference's device pixel from a picture pixel (blue, green, red), in `device`'s layout:
// the channel tables' value in the layout's byte order, the canvas's opaque RGBA, or the bytes
// as they are.
void ReferencePixel(const Device& device, const std::uint8_t* bgr, std::uint8_t* out)
{
    switch (device.layout->kind) {
    case Kind::Format:
    case Kind::Xrgb: {
        const PixelFormat& f = device.format;
        const std::uint32_t value = f.red[bgr[2]] | f.green[bgr[1]] | f.blue[bgr[0]];
        for (int i = 0; i < device.bytes; ++i) {
            const int byte = f.msbFirst ? device.bytes - 1 - i : i;
            out[i] = static_cast<std::uint8_t>(value >> (8 * byte));
        }
        break;
    }
    case Kind::Staged:
        out[0] = bgr[2];
        out[1] = bgr[1];
        out[2] = bgr[0];
        out[3] = 255;
        break;
    }
}

// The reference: the plain picture, each device pixel (X, Y) showing picture pixel
// (X / scale, Y / scale) in `device`'s layout, rows of width pixels without padding; the
// device's rectangle at (originX, originY) of its device space.
void ReferenceDevice(const CDibImage& picture, const Device& device, std::vector<std::uint8_t>& out,
                     int originX = 0, int originY = 0)
{
    const int bytes = device.bytes;
    out.assign(static_cast<std::size_t>(device.width) * bytes * device.height, 0);
    for (int y = 0; y < device.height; ++y)
        for (int x = 0; x < device.width; ++x) {
            const int px = (x + originX) / device.scale, py = (y + originY) / device.scale;
            std::uint8_t black[3] = {0, 0, 0};
            const std::uint8_t* bgr = px < picture.GetWidth() && py < picture.GetHeight()
                                          ? picture.GetLinePtr(py) + 3 * px
                                          : black;
            ReferencePixel(device, bgr, &out[(static_cast<std::size_t>(y) * device.width + x) * bytes]);
        }
}

// The device pixels of `device` equal the reference's; the padding of each row kept its stray
// bytes. Returns the first difference, or "".
std::string Compare(const Device& device, const std::vector<std::uint8_t>& reference, std::uint8_t stray)
{
    const int bytes = device.bytes;
    for (int y = 0; y < device.height; ++y) {
        if (std::memcmp(device.Pixel(0, y), &reference[static_cast<std::size_t>(y) * device.width * bytes],
                        static_cast<std::size_t>(device.width) * bytes) != 0) {
            for (int x = 0; x < device.width; ++x)
                if (std::memcmp(device.Pixel(x, y), &reference[(static_cast<std::size_t>(y) * device.width + x) * bytes],
                                bytes) != 0)
                    return "device pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
        for (int i = device.width * bytes; i < device.stride; ++i)
                if (device.memory[static_cast<std::size_t>(y) * device.stride + i] != stray)
                    return "the padding of device row " + std::to_string(y);
    }
    return "";
}

// Every device pixel that differs between two states of the memory lies in the frame's damage,
// scaled to device pixels.
std::string ChangesOutsideDamage(const Device& device, const std::vector<std::uint8_t>& before,
                                 const std::vector<std::uint8_t>& now, const FrameDamage& damage)
{
    const int bytes = device.bytes;
    for (int y = 0; y < device.height; ++y)
        for (int x = 0; x < device.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * device.width + x) * bytes;
            if (std::memcmp(&before[at], &now[at], bytes) == 0)
                continue;
            bool inside = false;
            for (int i = 0; i < damage.count && !inside; ++i) {
                const DamageRect r = ScaleRect(damage.rects[i], device.scale);
                inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            }
            if (!inside)
                return "device pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") changed outside the damage";
        }
    return "";
}

// One run: a start at a device size, then ticks, with now and then a whole redraw, new memory,
// a new start or a new size, each checked against the reference after every tick.
void CheckRun(const Layout& layout, int scale, unsigned seed, int deviceWidth, int deviceHeight, int ticks)
{
    SCOPED_TRACE(std::string(layout.name) + ", scale " + std::to_string(scale) + ", seed " + std::to_string(seed));
    Device device;
    const std::uint8_t stray = 0xA5;
    StartAnimation(ScaledExtent(deviceWidth, scale), ScaledExtent(deviceHeight, scale), seed);
    device.Make(layout, deviceWidth, deviceHeight, scale, stray);
    CDibImage picture;
    ASSERT_EQ(picture.Create(g_screenWidth, g_screenHeight, 24), 1);
    std::vector<std::uint8_t> reference, last;
    // The events come from a generator of their own, so the animation's draws stay the seed's.
    std::uint32_t events = seed * 2654435761u + 1;
    auto next = [&events](std::uint32_t n) {
        events = events * 1664525u + 1013904223u;
        return (events >> 8) % n;
    };
    bool haveLast = false;
    for (int tick = 0; tick < ticks; ++tick) {
        const std::uint32_t event = next(40);
        if (event == 0) {
            // A new size at the same scale.
            deviceWidth = 8 + static_cast<int>(next(200));
            deviceHeight = 8 + static_cast<int>(next(150));
            ResizeAnimation(ScaledExtent(deviceWidth, scale), ScaledExtent(deviceHeight, scale));
            device.Make(layout, deviceWidth, deviceHeight, scale, stray);
            ASSERT_EQ(picture.Create(g_screenWidth, g_screenHeight, 24), 1);
            haveLast = false;
        } else if (event == 1) {
            device.Make(layout, deviceWidth, deviceHeight, scale, static_cast<std::uint8_t>(stray ^ 0xFF));
            device.Make(layout, deviceWidth, deviceHeight, scale, stray);  // new memory again
            haveLast = false;
        } else if (event == 2) {
            StartAnimation(g_screenWidth, g_screenHeight, seed + static_cast<unsigned>(tick));
        }
        // A whole redraw of the state as it is (event 3): the memory's mask forgotten, no step.
        if (event == 3)
            device.masks.Forget();
        else
            StepSpiral();
        const bool whole = device.Draw();
        const std::string presented = device.Present();
        ASSERT_EQ(presented, "") << "tick " << tick;
        // Whole exactly when the memory holds nothing the renderer wrote, or when asked.
        EXPECT_EQ(whole, !haveLast || event == 3) << "tick " << tick;
        DrawReferencePicture(picture);
        ReferenceDevice(picture, device, reference);
        const std::string difference = Compare(device, reference, stray);
        ASSERT_EQ(difference, "") << "tick " << tick;
        if (haveLast && !whole) {
            const std::string outside = ChangesOutsideDamage(device, last, reference, device.damage);
            ASSERT_EQ(outside, "") << "tick " << tick;
        }
        last = reference;
        haveLast = true;
    }
    StopAnimation();
}

TEST(RowRenderer, DrawsWhatThePlainReferenceDrawsInEveryLayoutAndScale)
{
    for (const Layout& layout : kLayouts)
        for (int scale = 1; scale <= MAX_PICTURE_SCALE; ++scale)
            CheckRun(layout, scale, 100u + static_cast<unsigned>(scale), 211 + 3 * scale, 161 - scale, 120);
}

// Longer runs at scale 1 in the usual layout, on a picture large enough for arms that never reach
// an edge and on one so small that every triangle crosses one.
TEST(RowRenderer, LongRunsMatchTheReference)
{
    const Layout& usual = kLayouts[0];
    CheckRun(usual, 1, 1u, 640, 360, 700);
    CheckRun(usual, 1, 7u, 9, 5, 300);
    CheckRun(kLayouts[9], 1, 11u, 640, 360, 500);
    CheckRun(kLayouts[9], 2, 12u, 401, 299, 400);
    CheckRun(kLayouts[9], 3, 13u, 7, 5, 200);
    CheckRun(kLayouts[10], 1, 14u, 641, 359, 400);
    CheckRun(kLayouts[10], 3, 15u, 301, 203, 200);
}

// The whole picture once per new memory or new extent: drawn whole into it, the ticks after it
// send only their damage; a new start in the same memory needs no whole picture either.
TEST(RowRenderer, TheWholePictureOncePerNewMemoryOrExtent)
{
    const Layout& usual = kLayouts[0];
    Device device;
    StartAnimation(300, 200, 9u);
    device.Make(usual, 300, 200, 1, 0);
    EXPECT_TRUE(device.Draw());
    for (int tick = 0; tick < 5; ++tick) {
        StepSpiral();
        EXPECT_FALSE(device.Draw()) << "tick " << tick;
    }
    ResizeAnimation(320, 180);
    device.Make(usual, 320, 180, 1, 0);
    EXPECT_TRUE(device.Draw());
    ASSERT_EQ(device.damage.count, 1);
    EXPECT_EQ(device.damage.rects[0].right, 320);
    EXPECT_EQ(device.damage.rects[0].bottom, 180);
    StepSpiral();
    EXPECT_FALSE(device.Draw());
    StartAnimation(320, 180, 10u);
    StepSpiral();
    EXPECT_FALSE(device.Draw());
    EXPECT_LT(device.damage.count == 1 ? device.damage.rects[0].right - device.damage.rects[0].left : 0, 320);
    // A mask kept over a new extent tells nothing of it: the draw is whole.
    ResizeAnimation(160, 90);
    device.Draw();
    ASSERT_EQ(device.damage.count, 1);
    EXPECT_EQ(device.damage.rects[0].right, 160);
    EXPECT_EQ(device.damage.rects[0].bottom, 90);
    StopAnimation();
}

// An empty extent draws nothing, writes nothing and has no damage.
TEST(RowRenderer, EmptyExtentWritesNothing)
{
    StartAnimation(0, 10, 5u);
    std::vector<std::uint8_t> memory(64, 0x33);
    PixelFormat format;
    ASSERT_TRUE(MakePixelFormat(0xFF0000, 0xFF00, 0xFF, 32, false, format));
    CPixelFormatTarget target;
    target.Bind(format, memory.data(), 16, 4, 4, 1);
    DrawnMemory masks;
    FrameDamage damage;
    for (int i = 0; i < 30; ++i) {
        StepSpiral();
        DrawStateInto(target, masks.Held(), masks.drawn);
        DamageBetweenDraws(masks.Held(), masks.drawn, damage);
        masks.Keep();
        EXPECT_EQ(damage.count, 0);
    }
    for (std::uint8_t b : memory)
        ASSERT_EQ(b, 0x33);
    StopAnimation();
}

// Several memories, each a few ticks behind, as a compositor's buffers are, drawn each on its own
// or all that are asked for in a tick in one walk of the rows: outputs of one
// picture at their own scales and positions (each buffer its output's rectangle alone, with its
// device pixel (0, 0) at the rectangle's corner), two or three buffers each, and a compositor
// that shows a buffer on some ticks, holds it for a few, and releases them in any order. Each
// buffer drawn with DrawStateInto and the mask of its own last draw equals, every device byte,
// the reference's rectangle; and every pixel that differs from what the output showed before
// lies in the damage of the two shown masks.
struct Output {
    int block, x, y, width, height;  // the rectangle in the device space of its block
    int buffers;
};

struct Buffer {
    std::vector<std::uint8_t> memory;
    CXrgb8888Target target;
    CBlockMask held;
    bool known = false;
    int busyFor = 0;  // ticks the compositor still holds it
};

void CheckBuffersBehind(const std::vector<Output>& outputs, int pictureWidth, int pictureHeight,
                        unsigned seed, int ticks, bool oneWalk)
{
    SCOPED_TRACE("seed " + std::to_string(seed) + (oneWalk ? ", every output in one walk" : ", each output on its own"));
    PixelFormat format;
    ASSERT_TRUE(MakeOpaqueXrgbFormat(format));
    StartAnimation(pictureWidth, pictureHeight, seed);
    CDibImage picture;
    ASSERT_EQ(picture.Create(pictureWidth, pictureHeight, 24), 1);
    const std::uint8_t stray = 0x5A;
    std::vector<std::vector<Buffer>> buffers(outputs.size());
    std::vector<int> shown(outputs.size(), -1);          // the buffer each output shows
    std::vector<std::vector<std::uint8_t>> showing(outputs.size());  // its pixels as shown
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        buffers[o].resize(static_cast<std::size_t>(outputs[o].buffers));
        for (Buffer& b : buffers[o]) {
            b.memory.assign(static_cast<std::size_t>(outputs[o].width) * 4 * outputs[o].height, stray);
            b.target.Bind(b.memory.data(), 4 * outputs[o].width, outputs[o].width, outputs[o].height,
                          outputs[o].x, outputs[o].y, outputs[o].block);
        }
    }
    std::uint32_t events = seed * 747796405u + 7;
    auto next = [&events](std::uint32_t n) {
        events = events * 1664525u + 1013904223u;
        return (events >> 8) % n;
    };
    CBlockMask drawn;
    std::vector<std::uint8_t> reference;
    // The reference's view of an output: its layout and size at its block.
    const Layout xrgb = kLayouts[kLayoutCount - 1];
    Device view;
    view.layout = &xrgb;
    view.format = format;
    view.bytes = 4;
    std::vector<int> chosen(outputs.size());  // the buffer drawn for each output this tick, or -1
    std::vector<RowOutput> walk;
    std::vector<std::size_t> walked;
    for (int tick = 0; tick < ticks; ++tick) {
        StepSpiral();
        DrawReferencePicture(picture);
        // Which outputs the compositor asks a frame of, each into a free buffer.
        walk.clear();
        walked.clear();
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            const Output& out = outputs[o];
            chosen[o] = -1;
            for (Buffer& b : buffers[o])
                if (b.busyFor > 0)
                    --b.busyFor;
            if (next(4) == 0)
                continue;
            for (int i = 0; i < out.buffers && chosen[o] < 0; ++i) {
                const int at = (shown[o] + 1 + i) % out.buffers;
                if (buffers[o][static_cast<std::size_t>(at)].busyFor == 0 && at != shown[o])
                    chosen[o] = at;
            }
            if (chosen[o] < 0)
                continue;
            Buffer& b = buffers[o][static_cast<std::size_t>(chosen[o])];
            if (next(50) == 0) {
                // Its memory written by something else: nothing of it is known.
                std::fill(b.memory.begin(), b.memory.end(), static_cast<std::uint8_t>(next(256)));
                b.known = false;
            }
            walk.push_back(RowOutput{&b.target, b.known ? &b.held : nullptr});
            walked.push_back(o);
        }
        // Drawn in one walk, or each on its own.
        if (oneWalk && !walk.empty())
            DrawStateInto(walk.data(), static_cast<int>(walk.size()), drawn);
        for (std::size_t k = 0; k < walked.size(); ++k) {
            const std::size_t o = walked[k];
            const Output& out = outputs[o];
            const int free = chosen[o];
            Buffer& b = buffers[o][static_cast<std::size_t>(free)];
            if (!oneWalk)
                DrawStateInto(b.target, walk[k].held, drawn);
            view.width = out.width;
            view.height = out.height;
            view.scale = out.block;
            ReferenceDevice(picture, view, reference, out.x, out.y);
            for (std::size_t i = 0; i < reference.size(); i += 4)
                if (std::memcmp(&b.memory[i], &reference[i], 4) != 0) {
                    const int pixel = static_cast<int>(i / 4);
                    FAIL() << "tick " << tick << ", output " << o << ", buffer " << free << ": device pixel ("
                           << pixel % out.width << ", " << pixel / out.width << ")";
                }
            if (shown[o] >= 0) {
                const Buffer& before = buffers[o][static_cast<std::size_t>(shown[o])];
                FrameDamage damage;
                DamageBetweenDraws(&before.held, drawn, damage);
                for (std::size_t i = 0; i < reference.size(); i += 4) {
                    if (std::memcmp(&showing[o][i], &reference[i], 4) == 0)
                        continue;
                    const int x = static_cast<int>(i / 4) % out.width + out.x;
                    const int y = static_cast<int>(i / 4) / out.width + out.y;
                    bool inside = false;
                    for (int r = 0; r < damage.count && !inside; ++r) {
                        const DamageRect d = ScaleRect(damage.rects[r], out.block);
                        inside = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
                    }
                    ASSERT_TRUE(inside) << "tick " << tick << ", output " << o << ": device pixel (" << x
                                        << ", " << y << ") changed outside the damage";
                }
            }
            b.held = drawn;
            b.known = true;
            b.busyFor = 1 + static_cast<int>(next(3));
            shown[o] = free;
            showing[o] = reference;
        }
    }
    StopAnimation();
}

TEST(RowRenderer, BuffersTicksBehindEndUpExactAtTheirScalesAndPositions)
{
    // Sway's mixed layout (a scale-2 output at 0,0 and a scale-1 one beside it), a 2 x 2 desk at
    // scales 1 and 3 whose rectangles start inside picture pixels (and one at scale 2 that starts
    // and ends inside them), and one output of odd size.
    for (const bool oneWalk : {false, true}) {
        CheckBuffersBehind({{2, 0, 0, 640, 480, 2}, {1, 320, 0, 640, 480, 2}}, 960, 480, 1u, 150, oneWalk);
        CheckBuffersBehind({{1, 0, 0, 101, 77, 3}, {3, 301, 1, 150, 230, 2}, {3, 2, 230, 302, 99, 3},
                            {1, 101, 77, 99, 33, 2}, {2, 1, 3, 63, 41, 2}},
                           200, 110, 4u, 300, oneWalk);
        CheckBuffersBehind({{5, 7, 3, 333, 211, 3}}, 70, 45, 9u, 200, oneWalk);
    }
}

}  // namespace
