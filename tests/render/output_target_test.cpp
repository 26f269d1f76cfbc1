/*
 * Checks how an output path is turned into the name to write and the choice between replacing a
 * file and writing in place. The one test fills a scratch folder with files, folders, a pipe, a
 * socket and links, then asks FindOutputTarget about each path of a table. A path gives either an
 * error number or a target, and the target is looked at only when the error is 0.
 */
#include "render/output_target.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "special_files.h"
#include "temp_dir.h"

TEST(FindOutputTarget, FollowsLinksToTheFileTheyNameAndLeavesEverythingElseInPlace)
{
    TempDir dir;
    const std::string d = dir.Path();
    std::ofstream(dir / "real.png") << "an old picture";
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "pics").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_TRUE(MakeSocketFile(dir / "sock"));
    const char* links[][2] = {
        {"lnk.png", "real.png"},  {"sub/dangle", "pic.png"},   {"chain", "sub/l2"},
        {"sub/l2", "../pics/d.png"}, {"lfifo", "fifo"},        {"lsub", "sub"},
        {"loop1", "loop2"},       {"loop2", "loop1"},          {"lsock", "sock"},
    };
    // symlink stores link[1] as it stands, so a target may be made later in the table, as sub/l2
    // is after chain, or never, as sub/pic.png.
    for (const auto& link : links)
        ASSERT_EQ(symlink(link[1], (dir / link[0]).c_str()), 0) << link[0];
    ASSERT_EQ(symlink((d + "/pics/e.png").c_str(), (dir / "abs").c_str()), 0);

    // An open file whose name is gone: /proc/self/fd names it by no path that leads to it.
    const int gone = open((dir / "gone").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(unlink((dir / "gone").c_str()), 0);
    const int kept = open((dir / "kept").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(kept, 0);

    struct Case { std::string path; int error; bool inPlace; std::string name; };
    // The chain row: chain leads to sub/l2, whose own target ../pics/d.png is joined to sub/, its
    // folder. That gives sub/../pics/d.png, with the .. left in the name.
    const Case cases[] = {
        {d + "/new.png", 0, false, d + "/new.png"},
        {d + "/real.png", 0, false, d + "/real.png"},
        {d + "/lnk.png", 0, false, d + "/real.png"},
        {d + "/sub/dangle", 0, false, d + "/sub/pic.png"},  // relative to the link's folder
        {d + "/chain", 0, false, d + "/sub/../pics/d.png"},
        {d + "/abs", 0, false, d + "/pics/e.png"},
        {d + "/fifo", 0, true, d + "/fifo"},
        {d + "/lfifo", 0, true, d + "/lfifo"},
        {d + "/sock", 0, true, d + "/sock"},
        {d + "/lsock", 0, true, d + "/lsock"},
        {"/proc/self/fd/" + std::to_string(kept), 0, false, d + "/kept"},
        {"/proc/self/fd/" + std::to_string(gone), 0, true, "/proc/self/fd/" + std::to_string(gone)},
        {d + "/sub", EISDIR, false, ""},
        {d + "/lsub", EISDIR, false, ""},
        {d + "/sub/", EISDIR, false, ""},
        {d + "/loop1", ELOOP, false, ""},
        {d + "/real.png/x.png", ENOTDIR, false, ""},
    };
    for (const Case& c : cases) {
        OutputTarget target;
        const int error = FindOutputTarget(c.path, target);
        EXPECT_EQ(error, c.error) << c.path << ": " << std::strerror(error);
        if (c.error != 0)
            continue;
        EXPECT_EQ(target.inPlace, c.inPlace) << c.path;
        EXPECT_EQ(target.name, c.name) << c.path;
    }
    // Both descriptors stay open through the loop, because the two /proc/self/fd rows exist only
    // as long as they do.
    close(gone);
    close(kept);
}
