#pragma once
// The picture of a window is made at the window's size (up to MAX_PICTURE_EXTENT on a side);
// some sizes it cannot hold.
#include <string>

// Empty when a picture fits a window of this size, else the line that says why it does not.
std::string WindowTooLargeMessage(int width, int height);
