// Draws the program's icon with the animation itself: one frame of a fixed seed, written as a
// binary PPM on stdout. make_icon.sh turns it into tovan.ico.
#include <cstdio>
#include <cstdlib>

#include "image/dib_image.h"
#include "spiral/animation.h"

int main(int argc, char** argv)
{
    const int size = argc > 1 ? std::atoi(argv[1]) : 256;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 7;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 60;
    if (StartAnimation(size, size, seed) != 1)
        return 1;
    for (int i = 0; i < frames; ++i)
        StepAndDrawFrame();
    std::printf("P6\n%d %d\n255\n", size, size);
    for (int y = 0; y < size; ++y) {
        const unsigned char* row = g_frameImage.GetLinePtr(y);
        for (int x = 0; x < size; ++x) {
            const unsigned char rgb[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
            std::fwrite(rgb, 1, 3, stdout);
        }
    }
    return 0;
}
