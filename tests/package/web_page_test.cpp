// The web page among the release files: dist/tovan.html, one file that holds everything it runs
// (the page's script and the WebAssembly), so that it works from disk and offline, of this version.
#include <gtest/gtest.h>

#include <string>

#include "test_files.h"
#include "tovan_version.h"

namespace {

const std::string kPage = TOVAN_PAGE;

TEST(WebPageRelease, IsOneSelfContainedPageOfThisVersion)
{
    ASSERT_TRUE(FileExists(kPage)) << kPage << " is not there: run scripts/package.sh first";
    const std::string page = ReadWholeFile(kPage);
    EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
    EXPECT_NE(page.find("<meta name=\"generator\" content=\"tovan " TOVAN_VERSION "\">"), std::string::npos);
    // The module inside, as base64, and no file fetched from anywhere.
    EXPECT_NE(page.find("createTovanModule"), std::string::npos);
    EXPECT_NE(page.find("data:application/octet-stream;base64,"), std::string::npos);
    for (const char* fetch : {"<script src", "<link ", "src=\"http", "href=\"http", ".wasm\""})
        EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
    EXPECT_EQ(page.find("@VERSION@"), std::string::npos);
    EXPECT_EQ(page.find("/*@PAGE@*/"), std::string::npos);
}

}  // namespace
