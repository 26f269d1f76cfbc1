#pragma once
// The animation drawn into a 24-bit bottom-up picture (the Windows saver's g_frameImage, the
// renderer's), by the tick contract of image/frame.h.
class CBlockMask;
class CDibImage;

// Leaves the screen extent of the picture black with every live triangle added into it channel by
// channel with a ceiling of 255, as CDibImage::FillRect and one CDibImage::AddGouraudQuad per
// particle would: the row renderer's draw summed in the picture's own rows (DrawStateInPlace),
// which writes the blocks `held` marks and those this draw writes. `held` is the mask of the last
// draw into the same picture (null when the picture holds nothing known: a new or recreated
// image, a new extent, pixels written by anything else); `drawn` marks what this draw wrote.
// Nothing is drawn on a picture that is not 24-bit, has no storage or is smaller than the
// screen extent (the saver makes its picture at that extent), and `drawn` is then empty.
void DrawSpiral(CDibImage& image, const CBlockMask* held, CBlockMask& drawn);
