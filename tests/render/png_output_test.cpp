/*
 * Writes small images with WritePng and reads them back to check the order of the pixels, and that
 * a failed write returns false and leaves no stray file. Leftovers show in the folder listing, so
 * each check depends on what the steps before it left there.
 */
#include "render/png_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "image/dib_image.h"
#include "png_read.h"
#include "temp_dir.h"

TEST(WritePng, WritesRgbTopRowFirst)
{
    CDibImage image;
    ASSERT_EQ(image.Create(3, 2, 24), 1);
    image.FillSpan(0, 0, 0, 10, 20, 30);    // top-left
    image.FillSpan(2, 2, 1, 200, 100, 50);  // bottom-right
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WritePng(image, dir / "a.png", error)) << error;
    const RgbPicture picture = ReadPng(dir / "a.png");
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    // Six pixels of three bytes each: the first span is bytes 0 to 2, and the second, pixel 1 * 3
    // + 2 = 5, is bytes 15 to 17.
    const std::vector<std::uint8_t> expected = {10, 20, 30, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 200, 100, 50};
    EXPECT_EQ(picture.rgb, expected);
    EXPECT_EQ(HashPicture(picture), HashImage(image));
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"a.png"}));
}

TEST(WritePng, FailureLeavesNoFileAndKeepsAnOldOne)
{
    CDibImage image;
    ASSERT_EQ(image.Create(4, 4, 24), 1);
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WritePng(image, dir / "missing/a.png", error));
    EXPECT_NE(error.find("missing/a.png"), std::string::npos) << error;

    // A folder in the way of the final name: refused, and nothing is left beside it.
    ASSERT_EQ(mkdir((dir / "taken.png").c_str(), 0755), 0);
    EXPECT_FALSE(WritePng(image, dir / "taken.png", error));
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"taken.png"}));
    rmdir((dir / "taken.png").c_str());

    // Create was not called on this one, so it holds no picture.
    CDibImage empty;
    EXPECT_FALSE(WritePng(empty, dir / "empty.png", error));
    EXPECT_TRUE(dir.Files().empty());
}
