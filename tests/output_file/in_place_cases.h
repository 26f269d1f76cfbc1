#pragma once
// The kinds of existing file that a program writing through output_file/ must keep the same file
// (or replace keeping what it is), made for a run of that program: by root, or by the user
// nobody where that is the case; on a full disk (a small tmpfs mounted in a mount namespace of
// the run's own) or stopped by a signal at a random moment. Shared by the tests of tovan-render
// and of tovan-add-to-xscreensaver.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "test_files.h"

struct InPlaceCase {
    const char* name;
    bool asNobody;  // the run is the user nobody's (the case needs root to be made)
    bool needsRoot; // the case is made with root's rights (another user's file)
};

// plain: the reference, a file a rename replaces; the others are written in place, or (another
// user's, as root) replaced with the owner given back.
inline const std::vector<InPlaceCase>& InPlaceCases()
{
    static const std::vector<InPlaceCase> cases = {
        {"plain", false, false},
        {"hard link", false, false},
        {"user attribute", false, false},
        {"acl", false, false},
        {"another user's, written by root", false, true},
        {"root's 0666 file, written by nobody", true, true},
        {"in a folder nobody may not write", true, true},
    };
    return cases;
}

inline bool NobodyIds(uid_t& uid, gid_t& gid)
{
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        return false;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return true;
}

// An access ACL that gives the user 12345 read access, in the binary form the kernel takes in
// system.posix_acl_access (what setfacl -m u:12345:r writes).
inline bool SetReadAcl(const std::string& path)
{
    struct Entry { std::uint16_t tag, perm; std::uint32_t id; };
    const std::uint32_t version = 2;
    const Entry entries[] = {{0x01, 6, UINT32_MAX}, {0x02, 4, 12345}, {0x04, 4, UINT32_MAX},
                             {0x10, 4, UINT32_MAX}, {0x20, 4, UINT32_MAX}};
    std::string value(reinterpret_cast<const char*>(&version), sizeof version);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// Every extended attribute's name and value.
inline std::string AttributesOf(const std::string& path)
{
    std::vector<char> names(65536);
    const ssize_t length = listxattr(path.c_str(), names.data(), names.size());
    std::string all;
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        char value[4096];
        const ssize_t got = getxattr(path.c_str(), names.data() + at, value, sizeof value);
        all += std::string(names.data() + at) + "=" + std::string(value, got > 0 ? static_cast<std::size_t>(got) : 0) + ";";
    }
    return all;
}

// What must stay of a file written in place: the inode and everything hung on it.
struct FileIdentity {
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    std::string attributes;
    bool operator==(const FileIdentity& o) const
    {
        return inode == o.inode && links == o.links && uid == o.uid && gid == o.gid && mode == o.mode &&
               attributes == o.attributes;
    }
};

inline FileIdentity IdentityOf(const std::string& path)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_ino, info.st_nlink, info.st_uid, info.st_gid, info.st_mode, AttributesOf(path)};
}

// Whether the case can be made here: "" or why not.
inline std::string CaseUnavailable(const InPlaceCase& c)
{
    uid_t uid;
    gid_t gid;
    if ((c.asNobody || c.needsRoot) && (geteuid() != 0 || !NobodyIds(uid, gid)))
        return "only as root, with a user nobody";
    return "";
}

// Makes `folder` (0777; 0555 and root's for the unwritable-folder case, once the file is made)
// and in it the file `name` holding `old`, as the case says; its second name, where it has one,
// is `name` + ".2". Returns "" or what failed.
inline std::string PrepareCase(const InPlaceCase& c, const std::string& folder, const std::string& name,
                               const std::string& old)
{
    const std::string file = folder + "/" + name;
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return "mkdir: " + std::string(std::strerror(errno));
    chmod(folder.c_str(), 0777);
    {
        std::ofstream out(file, std::ios::binary);
        out << old;
        if (!out.flush())
            return "cannot write the old file";
    }
    chmod(file.c_str(), 0640);
    uid_t nobody = 0;
    gid_t group = 0;
    NobodyIds(nobody, group);
    const std::string n = c.name;
    if (n == "hard link" && link(file.c_str(), (file + ".2").c_str()) != 0)
        return "link: " + std::string(std::strerror(errno));
    if (n == "user attribute" && setxattr(file.c_str(), "user.note", "keep", 4, 0) != 0)
        return "setxattr: " + std::string(std::strerror(errno));
    if (n == "acl" && !SetReadAcl(file))
        return "no ACL: " + std::string(std::strerror(errno));
    if (n == "another user's, written by root" && chown(file.c_str(), nobody, group) != 0)
        return "chown: " + std::string(std::strerror(errno));
    if (n == "root's 0666 file, written by nobody" && (chown(file.c_str(), 0, 0) != 0 || chmod(file.c_str(), 0666) != 0))
        return "chmod: " + std::string(std::strerror(errno));
    if (n == "in a folder nobody may not write" &&
        (chown(file.c_str(), nobody, group) != 0 || chown(folder.c_str(), 0, 0) != 0 || chmod(folder.c_str(), 0555) != 0))
        return "chmod: " + std::string(std::strerror(errno));
    return "";
}

// Starts `argv` in `cwd` with `environment` added (NAME=value), as nobody where `asNobody`, its
// output thrown away and the stop signals at their default actions.
inline pid_t StartProgram(const std::vector<std::string>& argv, bool asNobody, const std::string& cwd,
                          const std::vector<std::string>& environment)
{
    std::vector<std::string> words = argv;
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        uid_t uid;
        gid_t gid;
        if (asNobody && (!NobodyIds(uid, gid) || setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                         setresuid(uid, uid, uid) != 0))
            _exit(126);
        for (const std::string& setting : environment)
            putenv(const_cast<char*>(setting.c_str()));
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> raw;
        for (std::string& word : words)
            raw.push_back(word.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    return pid;
}

inline int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// What a run on a full disk left, seen from inside its mount namespace.
struct FullDiskRun {
    std::string skipped;  // why the case could not be made ("" when it ran)
    int status = -1;      // the program's exit status
    bool oldContent = false;
    bool sameFile = false;      // inode, links, owner, mode, attributes as before
    std::string files;          // the disk's folder after the run, names joined by spaces
    std::string tmpdirFiles;    // $TMPDIR's, where it is not on the disk
};

// Mounts a 64 KiB tmpfs in a mount namespace of a child's own, makes the case in a folder of it
// (the file `name` holding `old`), fills the rest of the disk, and runs `argv` (in which "@DIR"
// stands for that folder) with TMPDIR on the disk or in `tmpdir`. Needs root (mount).
inline FullDiskRun RunOnFullDisk(const InPlaceCase& c, const std::string& scratch, const std::string& name,
                                 const std::string& old, std::vector<std::string> argv, bool tmpdirOnDisk,
                                 const std::vector<std::string>& environment = {})
{
    FullDiskRun result;
    int report[2];
    if (pipe(report) != 0) {
        result.skipped = "pipe";
        return result;
    }
    const std::string disk = scratch + "/disk";
    const std::string tmpdir = scratch + "/tmp";
    mkdir(disk.c_str(), 0755);
    mkdir(tmpdir.c_str(), 0777);
    chmod(tmpdir.c_str(), 01777);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        std::string out;
        auto finish = [&](const std::string& text) {
            const ssize_t put = write(report[1], text.data(), text.size());
            _exit(put == static_cast<ssize_t>(text.size()) ? 0 : 1);
        };
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            finish(std::string("skip no mount namespace with a tmpfs: ") + std::strerror(errno));
        const std::string folder = disk + "/d";
        const std::string why = PrepareCase(c, folder, name, old);
        if (!why.empty())
            finish("skip " + why);
        const std::string file = folder + "/" + name;
        const FileIdentity before = IdentityOf(file);
        {
            // Whatever the disk still holds, taken.
            const int filler = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const std::string block(4096, 'z');
            while (filler >= 0 && write(filler, block.data(), block.size()) > 0) {
            }
            while (filler >= 0 && write(filler, block.data(), 1) > 0) {
            }
            close(filler);
        }
        for (std::string& word : argv)
            for (std::size_t at; (at = word.find("@DIR")) != std::string::npos;)
                word.replace(at, 4, folder);
        std::vector<std::string> env = environment;
        env.push_back("TMPDIR=" + (tmpdirOnDisk ? folder : tmpdir));
        const pid_t run = StartProgram(argv, c.asNobody, folder, env);
        const int status = WaitStatus(run);
        chmod(folder.c_str(), 0755);
        std::string files;
        for (const std::string& f : FilesIn(folder))
            files += (files.empty() ? "" : " ") + f;
        std::string tmpFiles;
        for (const std::string& f : FilesIn(tmpdir))
            tmpFiles += (tmpFiles.empty() ? "" : " ") + f;
        out = "ran " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status)) + " " +
              (ReadWholeFile(file) == old ? "1" : "0") + " " + (IdentityOf(file) == before ? "1" : "0") + "\n" +
              files + "\n" + tmpFiles + "\n";
        finish(out);
    }
    close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    WaitStatus(pid);
    if (text.rfind("skip ", 0) == 0) {
        result.skipped = text.substr(5);
        return result;
    }
    int oldContent = 0, same = 0;
    if (std::sscanf(text.c_str(), "ran %d %d %d", &result.status, &oldContent, &same) != 3) {
        result.skipped = "no report from the run: " + text;
        return result;
    }
    result.oldContent = oldContent == 1;
    result.sameFile = same == 1;
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    result.files = text.substr(first + 1, second - first - 1);
    result.tmpdirFiles = text.substr(second + 1, text.find('\n', second + 1) - second - 1);
    return result;
}

// Runs `argv` (in which "@DIR" stands for the case's folder) on a full disk for every case that can
// be made here, with TMPDIR on the disk and elsewhere: the run fails with status 1, and the file
// `name` is its old self `old`, the same file, with no temporary file beside it or in $TMPDIR.
// Uses gtest's EXPECT; skips the test where the disk cannot be made.
inline void ExpectFullDiskLeavesEachKindOfFile(const std::string& name, const std::string& old,
                                               const std::vector<std::string>& argv)
{
    for (const InPlaceCase& c : InPlaceCases()) {
        if (const std::string why = CaseUnavailable(c); geteuid() != 0 || !why.empty()) {
            std::printf("(%s: %s)\n", c.name, geteuid() != 0 ? "mounting a tmpfs needs root" : why.c_str());
            continue;
        }
        for (bool tmpdirOnDisk : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (tmpdirOnDisk ? ", TMPDIR on the full disk" : ", TMPDIR elsewhere"));
            TempDir scratch;
            ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
            const FullDiskRun run = RunOnFullDisk(c, scratch.Path(), name, old, argv, tmpdirOnDisk);
            if (!run.skipped.empty())
                GTEST_SKIP() << run.skipped;
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.oldContent) << "the old bytes are gone";
            EXPECT_TRUE(run.sameFile) << "the file is not what it was";
            EXPECT_EQ(run.files, std::string(c.name) == "hard link" ? name + " " + name + ".2" : name);
            EXPECT_EQ(run.tmpdirFiles, "");
        }
    }
}

// Runs `argv` (in which "@DIR" stands for the case's folder) on the file `name` made as the case
// says, once whole and then `stops` times stopped by SIGINT, SIGTERM or SIGHUP at a random moment
// of a run's length: each time the file must be its old self or the whole new content `now`, the
// same file, with no temporary file beside it or in $TMPDIR. Returns how many stops left the old
// and the new content. Uses gtest's EXPECT.
inline std::pair<int, int> ExpectStopsLeaveOldOrNew(const InPlaceCase& c, const std::vector<std::string>& argv,
                                                    const std::string& name, const std::string& old,
                                                    const std::string& now, int stops)
{
    static std::mt19937 random(std::random_device{}());
    std::pair<int, int> left = {0, 0};
    std::chrono::steady_clock::duration length{};
    for (int run = 0; run <= stops; ++run) {
        const int sig = run % 3 == 0 ? SIGINT : run % 3 == 1 ? SIGTERM : SIGHUP;
        SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig) + ", run " + std::to_string(run));
        TempDir scratch;
        EXPECT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
        mkdir((scratch / "tmp").c_str(), 0777);
        chmod((scratch / "tmp").c_str(), 01777);
        const std::string made = PrepareCase(c, scratch / "d", name, old);
        if (!made.empty()) {
            ADD_FAILURE() << made;
            return left;
        }
        const std::string file = scratch / "d/" + name;
        const FileIdentity before = IdentityOf(file);
        std::vector<std::string> words = argv;
        for (std::string& word : words)
            for (std::size_t at; (at = word.find("@DIR")) != std::string::npos;)
                word.replace(at, 4, scratch / "d");
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = StartProgram(words, c.asNobody, scratch / "d", {"TMPDIR=" + scratch / "tmp"});
        if (run == 0) {
            // The first run is whole: it measures the length.
            const int status = WaitStatus(pid);
            length = std::chrono::steady_clock::now() - start;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            // A random moment, not a wait for an event: where in the run the signal lands.
            const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(length).count();
            std::uniform_int_distribution<long long> at(0, micros);
            std::this_thread::sleep_until(start + std::chrono::microseconds(at(random)));
            kill(pid, sig);
            WaitStatus(pid);
        }
        const std::string content = ReadWholeFile(file);
        EXPECT_TRUE(content == old || content == now) << "a partial file of " << content.size() << " bytes";
        left.first += content == old;
        left.second += content == now;
        FileIdentity after = IdentityOf(file);
        if (content != old && (std::string(c.name) == "plain" || (c.needsRoot && !c.asNobody)))
            after.inode = before.inode;  // replaced, as it may be: a new inode, all else the same
        EXPECT_TRUE(after == before) << "the file is not what it was";
        const std::set<std::string> names = std::string(c.name) == "hard link"
                                                ? std::set<std::string>{name, name + ".2"}
                                                : std::set<std::string>{name};
        EXPECT_EQ(FilesIn(scratch / "d"), names);
        EXPECT_TRUE(FilesIn(scratch / "tmp").empty());
        chmod((scratch / "d").c_str(), 0755);
    }
    return left;
}
