// What a release of the saver carries beyond its code: the project's version in the version
// resource, and the application manifest, read back from the file and as the system reads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tovan_version.h"

namespace {

// A string of the version resource's US English block, or "" when there is none.
std::string VersionString(const std::vector<char>& data, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
        return "";
    return value;
}

TEST(SaverVersion, TheVersionResourceCarriesTheProjectVersionAndTheFileName)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(SAVER_PROGRAM, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(SAVER_PROGRAM, 0, size, data.data()));
    EXPECT_EQ(VersionString(data, "FileVersion"), TOVAN_VERSION);
    EXPECT_EQ(VersionString(data, "ProductVersion"), TOVAN_VERSION);
    const std::string program = SAVER_PROGRAM;
    EXPECT_EQ(VersionString(data, "OriginalFilename"), program.substr(program.find_last_of("/\\") + 1));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    const DWORD major = TOVAN_VERSION_MAJOR, minor = TOVAN_VERSION_MINOR, patch = TOVAN_VERSION_PATCH;
    EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwProductVersionLS, patch << 16);
}

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names)
{
    reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(reinterpret_cast<ULONG_PTR>(name));
    return TRUE;
}

// The manifest resources' ids, and the text of the first.
struct ManifestResources {
    std::vector<ULONG_PTR> ids;
    std::string text;
};

ManifestResources ReadManifests(const char* program)
{
    ManifestResources found;
    HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return found;
    EnumResourceNamesA(module, RT_MANIFEST, CollectName, reinterpret_cast<LONG_PTR>(&found.ids));
    if (HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), RT_MANIFEST)) {
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
        if (bytes != nullptr)
            found.text.assign(bytes, SizeofResource(module, resource));
    }
    FreeLibrary(module);
    return found;
}

// The start tags <name ...> of the document (not those of longer names such as <nameX>).
std::vector<std::string> StartTags(const std::string& xml, const std::string& name)
{
    std::vector<std::string> tags;
    const std::string open = "<" + name;
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const char next = xml[at + open.size()];
        if (next != ' ' && next != '\n' && next != '\r' && next != '\t' && next != '>' && next != '/')
            continue;
        tags.push_back(xml.substr(at, xml.find('>', at) - at + 1));
    }
    return tags;
}

// The text inside the first <name ...>...</name>, or "" when there is none.
std::string ElementText(const std::string& xml, const std::string& name)
{
    const std::vector<std::string> tags = StartTags(xml, name);
    if (tags.empty())
        return "";
    const std::size_t begin = xml.find(tags[0]) + tags[0].size();
    const std::size_t end = xml.find("</" + name + ">", begin);
    return end == std::string::npos ? "" : xml.substr(begin, end - begin);
}

// The value of attribute `name` in a start tag, or "" when it has none.
std::string Attribute(const std::string& tag, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    std::size_t at = tag.find(key);
    if (at == std::string::npos) {
        at = tag.find("\n" + key.substr(1));
        if (at == std::string::npos)
            return "";
    }
    at = tag.find('"', at) + 1;
    return tag.substr(at, tag.find('"', at) - at);
}

TEST(SaverManifest, ItIsTheOnlyManifestAndAsksForDpiAwarenessCommonControls6AndNoElevation)
{
    const ManifestResources manifests = ReadManifests(SAVER_PROGRAM);
    // Id 1 is the one Windows reads when it starts a program; a second one (a toolchain's
    // default) would leave in doubt which applies.
    ASSERT_EQ(manifests.ids, std::vector<ULONG_PTR>{1});
    const std::string& xml = manifests.text;
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(xml.compare(0, 5, "<?xml"), 0) << xml.substr(0, 40);

    EXPECT_EQ(ElementText(xml, "dpiAwareness"), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(ElementText(xml, "dpiAware"), "true/pm") << "the fallback before Windows 10 1703";

    bool commonControls6 = false;
    for (const std::string& identity : StartTags(xml, "assemblyIdentity")) {
        if (Attribute(identity, "name") != "Microsoft.Windows.Common-Controls")
            continue;
        commonControls6 = Attribute(identity, "version") == "6.0.0.0" &&
                          Attribute(identity, "publicKeyToken") == "6595b64144ccf1df" &&
                          Attribute(identity, "type") == "win32";
    }
    EXPECT_TRUE(commonControls6) << xml;
    EXPECT_NE(xml.find("<dependentAssembly>"), std::string::npos);

    const std::vector<std::string> levels = StartTags(xml, "requestedExecutionLevel");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(Attribute(levels[0], "level"), "asInvoker");
    EXPECT_EQ(Attribute(levels[0], "uiAccess"), "false");

    std::vector<std::string> systems;
    for (const std::string& os : StartTags(xml, "supportedOS"))
        systems.push_back(Attribute(os, "Id"));
    const std::vector<std::string> windows7To11 = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    EXPECT_EQ(systems, windows7To11);
}

// The system's own reading of the manifest: an activation context made from the program's
// resource 1, as the loader makes one when the program starts. Its settings say how the saver is
// DPI aware, and inside it comctl32.dll is redirected to the common controls 6 assembly.
class ScopedActivationContext {
public:
    explicit ScopedActivationContext(const char* program)
    {
        ACTCTXA request = {};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = program;
        request.lpResourceName = MAKEINTRESOURCEA(1);
        context_ = CreateActCtxA(&request);
    }
    ~ScopedActivationContext()
    {
        if (context_ != INVALID_HANDLE_VALUE)
            ReleaseActCtx(context_);
    }
    HANDLE Get() const { return context_; }

    // A windowsSettings value of the manifest, or "" when it has none.
    std::wstring Setting(const wchar_t* settingsNamespace, const wchar_t* name) const
    {
        wchar_t value[128] = L"";
        SIZE_T length = 0;
        if (!QueryActCtxSettingsW(0, context_, settingsNamespace, name, value, 128, &length))
            return L"";
        return value;
    }

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
};

// Whether comctl32.dll is redirected to a side-by-side assembly in the active context.
bool CommonControlsRedirected()
{
    ACTCTX_SECTION_KEYED_DATA data = {};
    data.cbSize = sizeof data;
    return FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                    L"comctl32.dll", &data) != FALSE;
}

TEST(SaverManifest, TheSystemReadsItsDpiSettingsAndCommonControlsDependency)
{
    ScopedActivationContext saver(SAVER_PROGRAM);
    ASSERT_NE(saver.Get(), INVALID_HANDLE_VALUE) << "error " << GetLastError();
    EXPECT_EQ(saver.Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                            L"dpiAwareness"),
              L"PerMonitorV2, PerMonitor");
    EXPECT_EQ(saver.Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
              L"true/pm");

    // This test program has no manifest: outside the saver's context nothing redirects.
    EXPECT_FALSE(CommonControlsRedirected());
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(saver.Get(), &cookie));
    EXPECT_TRUE(CommonControlsRedirected());
    DeactivateActCtx(0, cookie);
}

}  // namespace
