// `cmake --install` of this build, into a scratch DESTDIR with the package's prefix: it puts there
// exactly the files of the README's table of installed files, no more and no fewer. (The package's
// own contents are checked against the same table in deb_package_test.cpp.)
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "package/command.h"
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
}

}  // namespace
