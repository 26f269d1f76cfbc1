#pragma once
// The picture of a window is made at the window's size; some sizes it cannot hold.
#include <string>

// Empty when a picture fits a window of this size, else the line that says why it does not.
std::string WindowTooLargeMessage(int width, int height);
