// `cmake --install` of this build, into a scratch DESTDIR with the package's prefix: it puts there
// exactly the files of the README's table of installed files, no more and no fewer, and cmake's
// install_manifest.txt, through which the README removes such a copy, names them all.
// (The package's own contents are checked against the same table in deb_package_test.cpp.)
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "package/command.h"
#include "test_files.h"
#include "package/readme_files.h"
#include "temp_dir.h"

namespace {

TEST(InstalledFiles, CmakeInstallPutsExactlyTheFilesTheReadmeNames)
{
    const std::set<std::string> named = ReadmeInstalledFiles(TOVAN_SOURCE_DIR "/README.md");
    ASSERT_FALSE(named.empty()) << "no table under \"" << kInstalledFilesHeading << "\" in the README";
    TempDir scratch;
    const std::string root = scratch / "root";
    const CommandRun install = RunShell("DESTDIR=" + Quoted(root) + " " + Quoted(TOVAN_CMAKE) +
                                        " --install " + Quoted(TOVAN_BUILD_DIR) + " --prefix /usr");
    ASSERT_EQ(install.status, 0) << install.output;
    // Every file and link, not the folders, by its path under the prefix's root.
    std::set<std::string> installed;
    std::istringstream found(
        RunShell("cd " + Quoted(root) + " && find . ! -type d | cut -c2-", false).output);
    for (std::string path; std::getline(found, path);)
        installed.insert(path);
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(Missing(installed, named), "") << "installed and not in the README's table";
    EXPECT_EQ(Missing(named, installed), "") << "in the README's table and not installed";

    // cmake names every file it wrote in the build's install_manifest.txt, by its path under the
    // prefix (DESTDIR left out): the README removes an installed copy with
    // `sudo xargs -d '\n' rm -f < build/app/install_manifest.txt`. Here the same, under DESTDIR.
    const std::string manifest = std::string(TOVAN_BUILD_DIR) + "/install_manifest.txt";
    std::set<std::string> listed;
    std::istringstream lines(ReadWholeFile(manifest));
    for (std::string path; std::getline(lines, path);)
        listed.insert(path);
    EXPECT_EQ(listed, installed) << "the manifest does not name what was installed";
    const CommandRun remove =
        RunShell("sed 's|^|" + root + "|' " + Quoted(manifest) + " | xargs -d '\\n' rm -f");
    EXPECT_EQ(remove.status, 0) << remove.output;
    EXPECT_EQ(RunShell("cd " + Quoted(root) + " && find . ! -type d", false).output, "")
        << "left after removing the manifest's files";
}

}  // namespace
