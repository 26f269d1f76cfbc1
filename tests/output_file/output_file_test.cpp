// WriteOutputFile on each kind of existing file: the new content whole, or on a failure at any
// point of the content the old file as it was; the same file (inode, links, owner, mode,
// attributes) either way, and no temporary file left, beside it or in $TMPDIR. The cases that
// differ for a user who is not root run as the user nobody, in a child process.
#include "output_file/output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "output_file/in_place_cases.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

// Gives the content in pieces of 1000 bytes; with `failAfter` set, fails once that many bytes
// are given, as an encoder that meets an error half way.
ContentWriter Content(const std::string& bytes, std::size_t failAfter = SIZE_MAX)
{
    return [bytes, failAfter](CByteSink& sink) {
        for (std::size_t at = 0; at < bytes.size(); at += 1000) {
            if (at >= failAfter)
                return false;
            if (!sink.Write(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at)))
                return false;
        }
        return failAfter == SIZE_MAX;
    };
}

// Runs WriteOutputFile in a child, as nobody where `asNobody`, with TMPDIR set to `tmpdir`.
// Returns 0 (written), 1 (refused or failed, the error one line "cannot write '...'"), or
// another value for a child that went wrong.
int WriteInChild(const std::string& path, const ContentWriter& write, bool asNobody, const std::string& tmpdir)
{
    const pid_t pid = fork();
    if (pid == 0) {
        uid_t uid;
        gid_t gid;
        if (asNobody && (!NobodyIds(uid, gid) || setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                         setresuid(uid, uid, uid) != 0))
            _exit(10);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        std::string error;
        if (WriteOutputFile(path, OutputFileRules(), write, error))
            _exit(error.empty() ? 0 : 11);
        _exit(error.rfind("cannot write '", 0) == 0 && error.find('\n') == std::string::npos ? 1 : 12);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(WriteOutputFile, EachKindOfFileIsItsNewSelfOrItsOldSelfAndTheSameFile)
{
    const std::string oldText(8000, 'o');
    std::string newText;
    for (int i = 0; i < 30000; ++i)
        newText += static_cast<char>('a' + i * 7 % 26);
    const std::string shorter = newText.substr(0, 300);
    for (const InPlaceCase& c : InPlaceCases()) {
        if (const std::string why = CaseUnavailable(c); !why.empty()) {
            std::printf("(%s: %s)\n", c.name, why.c_str());
            continue;
        }
        // Content longer and shorter than the old, and failures at the start, midway and at the end.
        struct Write { const std::string* text; std::size_t failAfter; };
        const Write writes[] = {{&newText, SIZE_MAX}, {&shorter, SIZE_MAX}, {&newText, 0},
                                {&newText, 15000}, {&newText, 29000}, {&shorter, 0}};
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(w.text->size()) + " bytes, failing after " +
                         std::to_string(w.failAfter));
            TempDir dir;
            ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
            ASSERT_EQ(mkdir((dir / "tmp").c_str(), 0777), 0);
            ASSERT_EQ(chmod((dir / "tmp").c_str(), 01777), 0);
            const std::string made = PrepareCase(c, dir / "d", "f", oldText);
            if (!made.empty())
                GTEST_SKIP() << made;
            const std::string file = dir / "d/f";
            const FileIdentity before = IdentityOf(file);
            const int result = WriteInChild(file, Content(*w.text, w.failAfter), c.asNobody, dir / "tmp");
            const bool fails = w.failAfter != SIZE_MAX;
            EXPECT_EQ(result, fails ? 1 : 0);
            EXPECT_EQ(ReadWholeFile(file), fails ? oldText : *w.text);
            FileIdentity after = IdentityOf(file);
            // Replaced (plain, or another user's as root): a new inode, all else the same.
            const bool replaced = !fails && (std::string(c.name) == "plain" || (c.needsRoot && !c.asNobody));
            if (replaced)
                after.inode = before.inode;
            EXPECT_TRUE(after == before) << "the file is not what it was";
            const bool twoNames = std::string(c.name) == "hard link";
            if (twoNames) {
                EXPECT_EQ(ReadWholeFile(file + ".2"), fails ? oldText : *w.text);
            }
            const std::set<std::string> names = twoNames ? std::set<std::string>{"f", "f.2"} : std::set<std::string>{"f"};
            EXPECT_EQ(FilesIn(dir / "d"), names);
            EXPECT_TRUE(FilesIn(dir / "tmp").empty());
            chmod((dir / "d").c_str(), 0755);
        }
    }
}

TEST(WriteOutputFile, AStreamIsWrittenOrRefusedAsTheRulesSayAndNeverReplaced)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", (dir / "lfifo").c_str()), 0);
    ASSERT_EQ(symlink("/dev/stdout", (dir / "lout").c_str()), 0);
    struct Case { std::string path; const char* line; };
    const Case cases[] = {
        {dir / "lfifo", "': it is a named pipe, not a regular file"},
        {"/dev/null", "': it is a character device, not a regular file"},
        {dir / "lout", "': it is a name of an open descriptor, not a regular file"},
    };
    OutputFileRules refuse;
    refuse.streamsAllowed = false;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(CanWriteOutputFile(c.path, refuse, error)) << c.path;
        EXPECT_EQ(error, "cannot write '" + c.path + c.line);
        error.clear();
        bool called = false;
        EXPECT_FALSE(WriteOutputFile(c.path, refuse, [&](CByteSink&) { return called = true; }, error));
        EXPECT_EQ(error, "cannot write '" + c.path + c.line);
        EXPECT_FALSE(called) << c.path;
    }
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"fifo", "lfifo", "lout"}));
    struct stat info = {};
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Allowed, the pipe gets the bytes as a stream.
    const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string error;
    EXPECT_TRUE(WriteOutputFile(dir / "lfifo", OutputFileRules(), Content("through the pipe"), error)) << error;
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 16);
    EXPECT_STREQ(got, "through the pipe");
    close(reader);
}

TEST(WriteOutputFile, AFullTmpdirDoesNotStopAFileWrittenInPlaceOnADiskWithRoom)
{
    // $TMPDIR a full 64 KiB tmpfs, mounted in a mount namespace of a child's own (root's); the
    // hard-linked file on the test's own disk: its new content is made beside it instead.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "full").c_str(), 0755), 0);
    std::ofstream(dir / "f") << std::string(8000, 'o');
    ASSERT_EQ(link((dir / "f").c_str(), (dir / "g").c_str()), 0);
    const std::string newText(200000, 'n');
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", (dir / "full").c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(20);
        const int filler = open((dir / "full/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(4096, 'z');
        while (filler >= 0 && write(filler, block.data(), block.size()) > 0) {
        }
        setenv("TMPDIR", (dir / "full").c_str(), 1);
        std::string error;
        const bool written = WriteOutputFile(dir / "f", OutputFileRules(), Content(newText), error);
        _exit(written && FilesIn(dir / "full") == std::set<std::string>{"filler"} ? 0 : 21);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 20)
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWholeFile(dir / "g"), newText);
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"f", "full", "g"}));
}
