/*
 * Builds a scratch folder of regular files, links, a pipe and a socket, opens a few descriptors,
 * and asks FindOutputTarget what a write to each path would land on. Each row of the table pairs a
 * path with the error number expected, or with the kind and the name or descriptor expected. The
 * order of the set-up matters: the rows are built from the descriptors' numbers, so these are
 * opened first and stay open until the last lookup. A second table tries DescriptorNamed on names
 * alone and needs no files.
 */
#include "output_file/output_target.h"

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
    // Each pair is a link and the text it holds. symlink does not look at its target, so loop1 can
    // be made before loop2, and sub/dangle and sub/l2 can name pictures that do not exist.
    const char* links[][2] = {
        {"lnk.png", "real.png"},  {"sub/dangle", "pic.png"},   {"chain", "sub/l2"},
        {"sub/l2", "../pics/d.png"}, {"lfifo", "fifo"},        {"lsub", "sub"},
        {"loop1", "loop2"},       {"loop2", "loop1"},          {"lsock", "sock"},
    };
    for (const auto& link : links)
        ASSERT_EQ(symlink(link[1], (dir / link[0]).c_str()), 0) << link[0];
    ASSERT_EQ(symlink((d + "/pics/e.png").c_str(), (dir / "abs").c_str()), 0);

    // A second name of a file: replacing one would split them.
    std::ofstream(dir / "twice.png") << "one file, two names";
    ASSERT_EQ(link((dir / "twice.png").c_str(), (dir / "twice2.png").c_str()), 0);

    // Open descriptors, one of them of a file whose name is gone, one open only for reading.
    const int gone = open((dir / "gone").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(gone, 0);
    // The open descriptor keeps the file alive, but no path in the folder leads to it any more.
    ASSERT_EQ(unlink((dir / "gone").c_str()), 0);
    const int kept = open((dir / "kept").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(kept, 0);
    const int reading = open((dir / "real.png").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    const std::string keptNumber = std::to_string(kept);
    ASSERT_EQ(symlink(("/dev/fd/" + keptNumber).c_str(), (dir / "lfd").c_str()), 0);
    ASSERT_EQ(symlink("/dev/stdout", (dir / "lstdout").c_str()), 0);
    // F_DUPFD_CLOEXEC takes the lowest free number from 900 up, far above those that ordinary
    // opens get, so the number stays free after the close.
    const int unused = fcntl(kept, F_DUPFD_CLOEXEC, 900);  // a free number once closed
    ASSERT_GE(unused, 0);
    close(unused);

    using K = OutputTarget::Kind;
    struct Case { std::string path; int error; K kind; std::string name; int fd; };
    // For /chain: chain holds sub/l2, which holds ../pics/d.png, and that text joined to the
    // link's folder gives sub/../pics/d.png, with the ".." left in. Links to regular files give
    // the file's name, but links to a pipe or socket keep their own.
    const Case cases[] = {
        {d + "/new.png", 0, K::kNewFile, d + "/new.png", -1},
        {d + "/real.png", 0, K::kReplace, d + "/real.png", -1},
        {d + "/lnk.png", 0, K::kReplace, d + "/real.png", -1},
        {d + "/sub/dangle", 0, K::kNewFile, d + "/sub/pic.png", -1},  // relative to the link's folder
        {d + "/chain", 0, K::kNewFile, d + "/sub/../pics/d.png", -1},
        {d + "/abs", 0, K::kNewFile, d + "/pics/e.png", -1},
        {d + "/twice.png", 0, K::kInPlace, d + "/twice.png", -1},
        {d + "/fifo", 0, K::kSpecial, d + "/fifo", -1},
        {d + "/lfifo", 0, K::kSpecial, d + "/lfifo", -1},
        {d + "/sock", 0, K::kSpecial, d + "/sock", -1},
        {d + "/lsock", 0, K::kSpecial, d + "/lsock", -1},
        {"/proc/self/fd/" + keptNumber, 0, K::kDescriptor, "", kept},
        {"/proc/self/fd/" + std::to_string(gone), 0, K::kDescriptor, "", gone},
        {"/proc/thread-self/fd/" + keptNumber, 0, K::kDescriptor, "", kept},
        {"/proc/" + std::to_string(getpid()) + "/fd/" + keptNumber, 0, K::kDescriptor, "", kept},
        {"/dev/fd/" + keptNumber, 0, K::kDescriptor, "", kept},
        {d + "/lfd", 0, K::kDescriptor, "", kept},
        {"/dev/stderr", 0, K::kDescriptor, "", 2},
        {"/dev/fd/" + std::to_string(reading), EBADF, K::kNewFile, "", -1},
        {"/dev/fd/" + std::to_string(unused), EBADF, K::kNewFile, "", -1},
        {d + "/sub", EISDIR, K::kNewFile, "", -1},
        {d + "/lsub", EISDIR, K::kNewFile, "", -1},
        {d + "/sub/", EISDIR, K::kNewFile, "", -1},
        {d + "/loop1", ELOOP, K::kNewFile, "", -1},
        {d + "/real.png/x.png", ENOTDIR, K::kNewFile, "", -1},
    };
    for (const Case& c : cases) {
        OutputTarget target;
        const int error = FindOutputTarget(c.path, target);
        EXPECT_EQ(error, c.error) << c.path << ": " << std::strerror(error);
        // For a failed lookup only the error counts; the kind, name and fd in those rows are
        // fillers.
        if (c.error != 0)
            continue;
        EXPECT_EQ(target.kind, c.kind) << c.path;
        // A descriptor is told by its number and the other kinds by their name, so just one of the
        // two is compared.
        if (c.kind == K::kDescriptor)
            EXPECT_EQ(target.fd, c.fd) << c.path;
        else
            EXPECT_EQ(target.name, c.name) << c.path;
    }
    // Standard output, whatever it is while the tests run (a descriptor open for writing).
    OutputTarget target;
    // A run whose stdout is closed or read-only is no failure here, so the checks depend on the
    // lookup's success.
    if (FindOutputTarget(d + "/lstdout", target) == 0) {
        EXPECT_EQ(target.kind, K::kDescriptor);
        EXPECT_EQ(target.fd, 1);
    }
    close(gone);
    close(kept);
    close(reading);
}

TEST(DescriptorNamed, TakesTheKernelsNamesOfADescriptorAndNoOther)
{
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    struct Case { std::string name; int fd; };
    // 2147483647 is the largest int and still a descriptor's number; one more does not fit and
    // gives -1. Another process's /proc folder gives -1 too, so /proc/1/fd/1 counts only when the
    // test itself is process 1.
    const Case cases[] = {
        {"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/7", 7},
        {"/proc/self/fd/12", 12}, {"/proc/thread-self/fd/3", 3}, {own + "5", 5},
        {"/dev/fd/2147483647", 2147483647}, {"/dev/fd/2147483648", -1}, {"/dev/fd/", -1},
        {"/dev/fd/1x", -1}, {"/dev/fd/-1", -1}, {"/dev/fd/1/x", -1}, {"/proc/1/fd/1", getpid() == 1 ? 1 : -1},
        {"dev/stdout", -1}, {"/dev/stdout2", -1}, {"/dev/null", -1}, {"/proc/self/fdinfo/1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescriptorNamed(c.name), c.fd) << c.name;
}
