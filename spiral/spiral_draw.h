#pragma once
// Turns the animation state into pixels.
class CDibImage;

// Clears the screen extent of the image to black and adds every live triangle, channel by
// channel with a ceiling of 255. The clear writes only what the previous DrawSpiral wrote when
// it drew into the same image, the same storage and the same extent (everything else of the
// extent is black then), and the whole extent otherwise: after CDibImage::Create, a resize, a
// draw into another image or a change of the screen extent. Pixels written into the image by
// anything else between two draws are therefore not cleared.
void DrawSpiral(CDibImage& image);

// One timer tick of every frontend: StepSpiral, then DrawSpiral into g_frameImage, then the
// frame's damage (frame_damage.h). The frontend then presents the damage of g_frameImage.
void StepAndDrawFrame();

// Prepares a run at the given extent: the extent, the random seed, a reset animation and
// g_frameImage at 24 bits, black. Returns what CDibImage::Create returned.
int StartAnimation(int width, int height, unsigned int seed);

// A new extent while the animation goes on (a resized window): g_frameImage is made anew at it
// and the current state drawn into it. Returns what CDibImage::Create returned.
int ResizeAnimation(int width, int height);
