#pragma once
// Turns the animation state into pixels.
class CBlockMask;
class CDibImage;

// What a draw wrote, for the frame's damage: the 16-pixel blocks this draw wrote (now) and those
// the draw before it wrote (before), both of the image's cleared extent; every other pixel of that
// extent is black. Both null when the draw cleared the whole extent, so nothing is known of what
// the image held before it. Valid until the next draw.
struct DrawnBlocks {
    const CBlockMask* before;
    const CBlockMask* now;
};

// Clears the screen extent of the image to black and adds every live triangle, channel by
// channel with a ceiling of 255. The clear writes only what the previous DrawSpiral wrote when
// it drew into the same image, the same storage and the same extent (everything else of the
// extent is black then), and the whole extent otherwise: after CDibImage::Create, a resize, a
// draw into another image or a change of the screen extent. Pixels written into the image by
// anything else between two draws are therefore not cleared.
DrawnBlocks DrawSpiral(CDibImage& image);
