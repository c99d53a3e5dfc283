#include "globals/globals.h"
#include "online/StoreAssetPaths.h"

#include <gtest/gtest.h>

namespace
{
void makeFile (const juce::String& relative)
{
    auto f = downloadDirectory.getChildFile (relative);
    f.getParentDirectory().createDirectory();
    f.replaceWithText ("x");
}

void makeFolder (const juce::String& relative)
{
    downloadDirectory.getChildFile (relative).createDirectory();
}

juce::String relativeOrRefused (const juce::File& f)
{
    if (f == juce::File())
        return "<refused>";
    return f.getRelativePathFrom (downloadDirectory);
}
} // namespace

TEST (StoreAssetPaths, CleanFilePathNormalisesSeparators)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"dir\\sub\\x.wav", "dir/sub/x.wav"},
        {"a//b", "a/b"},
        {"a///b", "a//b"},
        {"c:/x", "c:/x"},
        {"C:/x", "/x"},
        {"C:\\media\\kick.wav", "/media/kick.wav"},
        {"plain/path.mp3", "plain/path.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (cleanFilePath (c.in), juce::String (c.out)) << c.in;
}

TEST (StoreAssetPaths, MapsStoreURLsBelowTheDownloadsFolder)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files;
        std::vector<const char*> folders;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"preview prefers wav",
         {"loops/kick.wav", "loops/kick.mp3"},
         {},
         "https://s.example.com/loops/kick_p.mp3",
         "loops/kick.wav"},
        {"preview falls back to mp3",
         {"loops/kick.mp3"},
         {},
         "https://s.example.com/loops/kick_p.mp3",
         "loops/kick.mp3"},
        {"preview alone", {}, {}, "https://s.example.com/loops/kick_p.mp3", "loops/kick_p.mp3"},
        {"folder named like the full file is passed over",
         {"loops/kick.aif"},
         {"loops/kick.wav"},
         "https://s.example.com/loops/kick_p.mp3",
         "loops/kick.aif"},
        {"capital P is no preview",
         {"loops/kick.wav"},
         {},
         "https://s.example.com/loops/kick_P.mp3",
         "loops/kick_P.mp3"},
        {"capital MP3 is no preview",
         {"loops/kick.wav"},
         {},
         "https://s.example.com/loops/kick_p.MP3",
         "loops/kick_p.MP3"},
        {"full-quality URL tries nothing else",
         {"loops/kick.mp3"},
         {},
         "https://s.example.com/loops/kick.wav",
         "loops/kick.wav"},
        {"plus and %20 become spaces",
         {"sounds/a b c.flac"},
         {},
         "https://s.example.com/sounds/a+b%20c_p.mp3",
         "sounds/a b c.flac"},
        {"%41 is A", {}, {}, "https://s.example.com/media/%41.wav", "media/A.wav"},
        {"query ignored",
         {"loops/kick.wav"},
         {},
         "https://s.example.com/loops/kick_p.mp3?id=5",
         "loops/kick.wav"},
        {"backslashes become separators", {}, {}, "https://s.example.com/dir\\sub\\x.wav", "dir/sub/x.wav"},
        {"doubled slash collapses", {}, {}, "https://s.example.com/a//b.wav", "a/b.wav"},
        {"no path", {}, {}, "https://s.example.com", "<refused>"},
        {"only a slash", {}, {}, "https://s.example.com/", "<refused>"},
        {"climbing out", {}, {}, "https://s.example.com/../secret.wav", "<refused>"},
        {"climbing inside", {}, {}, "https://s.example.com/a/../../b.wav", "<refused>"},
        {"dot segment", {}, {}, "https://s.example.com/a/./b.wav", "<refused>"},
        {"tripled slash leaves an empty segment", {}, {}, "https://s.example.com/a///b.wav", "<refused>"},
        {"drive prefix makes it absolute", {}, {}, "https://s.example.com/C:/etc/passwd", "<refused>"},
        {"encoded slash into ..", {}, {}, "https://s.example.com/a%2F..%2F..%2Fx.wav", "<refused>"},
        {"encoded backslash", {}, {}, "https://s.example.com/a%5C..%5Cx.wav", "<refused>"},
        {"encoded leading slash", {}, {}, "https://s.example.com/%2Fetc%2Fpasswd", "<refused>"},
        {"home folder", {}, {}, "https://s.example.com/~/x.wav", "<refused>"},
        {"control character", {}, {}, "https://s.example.com/a%0Ab.wav", "<refused>"},
        {"escaped NUL shortens the name", {}, {}, "https://s.example.com/media/evil.exe%00.wav", "<refused>"},
        {"trailing slash", {}, {}, "https://s.example.com/registration/get_profile_image/", "<refused>"},
    };

    for (const auto& c : cases)
    {
        downloadDirectory.deleteRecursively();
        downloadDirectory.createDirectory();
        for (auto* f : c.files)
            makeFile (f);
        for (auto* f : c.folders)
            makeFolder (f);

        EXPECT_EQ (relativeOrRefused (get_CM_Path_From_URL (juce::URL (c.url))), juce::String (c.expected))
            << c.name;
    }
}

TEST (StoreAssetPaths, MappingCreatesNothing)
{
    downloadDirectory.deleteRecursively();
    const auto f = get_CM_Path_From_URL (juce::URL ("https://s.example.com/new/folder/kick_p.mp3"));
    EXPECT_FALSE (f.getParentDirectory().exists());
    EXPECT_FALSE (downloadDirectory.exists());
}

TEST (StoreAssetPaths, SafeFileNames)
{
    struct Case
    {
        const char* name;
        bool ok;
    };
    const Case cases[] = {{"kick.wav", true}, {"", false},          {".", false},  {"..", false},
                          {"a/b", false},     {"a\\b", false},      {"~x", false}, {"x~", true},
                          {"a\tb", false},    {"Warm Pad.fx", true}};
    for (const auto& c : cases)
        EXPECT_EQ (gl::online::isSafeFileName (c.name), c.ok) << "'" << c.name << "'";
}
