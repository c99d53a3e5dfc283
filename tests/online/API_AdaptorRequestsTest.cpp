/*
 * Checks both directions of API_Adaptor's traffic: the method, path and fields each call puts on
 * the wire, and the trees, files and notices its answers turn into. Most tests walk a table of
 * cases; sentBy runs one call and hands back the request it produced, while server.reply prepares
 * the answer for a path. The logged-in user, the service address and the download and preset
 * folders are shared state, so the fixture and the loops set them again before they are relied on.
 * The last tests hold answers back to show that the message loop keeps running meanwhile.
 */
#include "OnlineTestSupport.h"
#include "globals/globals.h"
#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"
#include "support/TimerTicks.h"
#include "support/TestHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using gltest::ChangeCounter;
using gltest::Reply;

namespace
{
class API_AdaptorRequestsTest : public gltest::OnlineTest
{
protected:
    // Starts each test with a logged-in user and without files from earlier ones. The download and
    // preset folders are emptied because tests check which files exist in them, and a leftover
    // would look like a finished download.
    void SetUp() override
    {
        OnlineTest::SetUp();
        API_Adaptor::uploadingCrash = true; // no crash-log traffic in these tests
        API_Adaptor::userData = juce::ValueTree ("userData");
        API_Adaptor::userData.setProperty ("email", "dj@example.com", nullptr);
        API_Adaptor::userData.setProperty ("id", 42, nullptr);
        downloadDirectory.deleteRecursively();
        presetDir.deleteRecursively();
        scratch = appDir.getChildFile ("scratch");
        scratch.createDirectory();
    }

    // Holds the source files for uploads, apart from the folders that downloads write to.
    juce::File scratch;
};

} // namespace

TEST_F (API_AdaptorRequestsTest, EveryRequestGoesOutAsItsRow)
{
    API_Adaptor client;
    // The "BW " prefix is not part of the product name on the wire: this plugin goes out as
    // product_name=Looper.
    gltest::NamedTestPlugin looper ("BW Looper");
    const auto presetFile = scratch.getChildFile ("Warm.fx");
    presetFile.replaceWithText ("<preset/>");
    const auto audioFile = scratch.getChildFile ("kick.wav");
    audioFile.replaceWithText ("RIFF");

    // Builds a call for the table without running it. The type and the edit are captured by value
    // because the returned function runs after this one has ended; the client is captured by
    // reference, as it outlives the table. Each run starts from default parameters.
    auto search = [&] (int type, std::function<void (SearchParameters&)> edit = {})
    {
        return [&client, type, edit]
        {
            SearchParameters p;
            p.searchType = type;
            if (edit)
                edit (p);
            client.refreshSearch (p);
        };
    };

    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* method;
        const char* path;
        // Compared as a whole, so an extra field fails a row just as a missing one does.
        const char* fields; // wire order; sorted by name for multipart bodies
        const char* filePart = "";
        const char* fileType = "";
    };
    // Some look-ups change method with the way they are run: the profile and clip-info requests
    // are POST when blocking and GET when queued, to the same path. Audio uploads are POST both
    // ways; they take the title from the file name without its extension and leave out an empty
    // pack.
    const Case cases[] = {
        {"get_BW_UserInfo blocking", [&] { client.get_BW_UserInfo ("who@example.com", true); }, "POST",
         "/registration/get_user_info/", "user_email=who@example.com"},
        {"get_BW_UserInfo queued", [&] { client.get_BW_UserInfo ("who@example.com", false); }, "GET",
         "/registration/get_user_info/", "user_email=who@example.com"},
        {"setUserInfo",
         [&]
         {
             juce::ValueTree t ("userInfo");
             t.setProperty ("name", "DJ X", nullptr);
             // Empty properties are skipped, so no headline field is expected. The logged-in
             // user's e-mail is added in front of the rest.
             t.setProperty ("headline", "", nullptr);
             // The ampersand and the space would split or damage the field if the value went out
             // unencoded; the server must read back exactly this text.
             t.setProperty ("url", "a&b c", nullptr);
             client.setUserInfo (t);
         },
         "POST", "/registration/set_user_info/", "user_email=dj@example.com&name=DJ X&url=a&b c"},
        {"getUserImage", [&] { client.getUserImage (-1); }, "GET", "/registration/get_profile_image/",
         "user_id=-1"},
        {"getAllCurrentVersions", [&] { client.getAllCurrentVersions(); }, "GET",
         "/updates/get_all_current_versions/", "OS=OSX"},
        {"setPresetPurchased", [&] { client.setPresetPurchased (9); }, "GET", "/presets/CM_asset_purchased/",
         "user_id=42&cratemart_asset_id=9"},
        {"sendEmail", [&] { API_Adaptor::sendEmail ("ERROR", "connection error x"); }, "GET",
         "/send_error_email/", "subject=ERROR&message=connection error x"},
        {"uploadPreset",
         [&]
         {
             juce::ValueTree meta ("meta");
             meta.setProperty ("name", "Warm", nullptr);
             // Neither this property nor "Owned" may appear among the fields, and the empty genre
             // is left out as well. The product version and the user's e-mail are added by the
             // client.
             meta.setProperty ("state", "binary", nullptr);
             meta.setProperty ("Owned", 1, nullptr);
             meta.setProperty ("genre", "", nullptr);
             client.uploadPreset (meta, presetFile);
         },
         "POST", "/presets/upload_preset/", "name=Warm&product_version=7.28&user_email=dj@example.com",
         "preset_file", "txt"},
        {"uploadAudio blocking", [&] { client.uploadAudio (audioFile, {}, true); }, "POST",
         "/audioclip/upload_audio/", "title=kick&user_id=42", "audio_file", "audio/wav"},
        {"uploadAudio queued", [&] { client.uploadAudio (audioFile, "Pack 1", false); }, "POST",
         "/audioclip/upload_audio/", "pack=Pack 1&title=kick&user_id=42", "audio_file", "audio/wav"},
        {"downloadPreset", [&] { client.downloadPreset ("Warm", &looper, true); }, "GET",
         "/presets/download_preset/", "preset_name=Warm&product_name=Looper"},
        {"getPreset by name", [&] { client.getPreset ("Warm", "Looper", true); }, "POST",
         "/presets/get_preset/", "preset_name=Warm&product_name=Looper&user_email=dj@example.com"},
        {"getPreset by id", [&] { client.getPreset (7, false); }, "GET", "/presets/get_preset/",
         "preset_id=7&user_email=dj@example.com"},
        {"getClipInfo blocking", [&] { client.getClipInfo (5, true, true); }, "POST",
         "/audioclip/get_audio_info/", "id=5&owned=1&email=dj@example.com"},
        {"getClipInfo queued", [&] { client.getClipInfo (5, false, false); }, "GET",
         "/audioclip/get_audio_info/", "id=5&email=dj@example.com"},
        {"getClipInfoForFilename", [&] { client.getClipInfoForFilename ("kick.wav", true, "pk"); }, "POST",
         "/audioclip/get_audio_info/", "pack=pk&email=dj@example.com&filename=kick.wav"},
        {"downloadAudio", [&] { client.downloadAudio (5, false, "pk", true); }, "GET",
         "/audioclip/get_audio_info/", "id=5&email=dj@example.com&pack=pk&owned=1"},
        {"clip search", search (0), "GET", "/audioclip/search_audio/",
         "search=&searchPlatform=BW Gramo Lux&page=1&email=dj@example.com"},
        {"audio-pack search",
         search (1,
                 [] (SearchParameters& p)
                 {
                     // Audio-pack searches send these tempos unchanged, whereas a clip search
                     // drops the same two values for being too low.
                     p.bpmLow = 79.5f;
                     p.bpmHigh = 84.0f;
                     p.searchText = "deep & dark";
                 }),
         "GET", "/pack/search/",
         "search=deep & dark&searchPlatform=BW Gramo "
         "Lux&page=1&bpm_low=79.5&bpm_high=84&email=dj@example.com"},
        {"preset search",
         search (2,
                 [] (SearchParameters& p)
                 {
                     p.productName = "Sample Player";
                     p.searchText = "kick";
                     p.ownedOnly = true;
                     // For presets a pack id is just one more filter in the normal search. In a
                     // clip search it switches to the pack view instead.
                     p.packId = 3;
                 }),
         "GET", "/presets/get_presets/",
         "product_name=Sample Player&user_email=dj@example.com&page=1&pack_id=3&search=kick&owned_only=1"},
        {"preset-pack search",
         search (3,
                 [] (SearchParameters& p)
                 {
                     p.productName = "Vaultsong";
                     p.searchText = "hall";
                 }),
         "GET", "/presets/search_packs/", "search=hall&product_name=Vaultsong&page=1&email=dj@example.com"},
        {"viewPack", [&] { client.viewPack (12, 3); }, "GET", "/audioclip/search_audio/",
         "pack=12&search=&searchPlatform=BW Gramo Lux&page=3&email=dj@example.com"},
        {"viewPresetPackItems", [&] { client.viewPresetPackItems (9); }, "GET", "/presets/get_presets/",
         "pack_id=9&search=&page=1&user_email=dj@example.com"},
    };

    for (const auto& c : cases)
    {
        gltest::expectWireForm (sentBy (c.call, c.name), c.method, c.path, c.fields, c.filePart, c.fileType,
                                c.name);
    }
}

TEST_F (API_AdaptorRequestsTest, SearchParametersFollowTheirRules)
{
    API_Adaptor client;
    struct Case
    {
        const char* name;
        std::function<void (SearchParameters&)> edit;
        const char* path;
        const char* fields;
    };
    // Rows that don't set a search type use the default, the clip search.
    const Case cases[] = {
        {"clip search drops tempo below the floors",
         [] (SearchParameters& p)
         {
             // The lower limit has a floor of 80 and the upper one a floor of 85. 79.5 and 84 both
             // fall short, so neither field is sent.
             p.bpmLow = 79.5f;
             p.bpmHigh = 84.0f;
         },
         "/audioclip/search_audio/", "search=&searchPlatform=BW Gramo Lux&page=1&email=dj@example.com"},
        {"clip search sends tempo at the floors",
         [] (SearchParameters& p)
         {
             // The floors are inclusive: exactly 80 and 85 go out.
             p.bpmLow = 80.0f;
             p.bpmHigh = 85.0f;
         },
         "/audioclip/search_audio/",
         "search=&searchPlatform=BW Gramo Lux&page=1&bpm_low=80&bpm_high=85&email=dj@example.com"},
        {"no pages, no page", [] (SearchParameters& p) { p.pages = 0; }, "/audioclip/search_audio/",
         "search=&searchPlatform=BW Gramo Lux&email=dj@example.com"},
        {"preset search keeps page with no pages",
         [] (SearchParameters& p)
         {
             // Zero pages suppress the page field in a clip search but not in a preset search,
             // which still sends page=1.
             p.pages = 0;
             p.searchType = 2;
         },
         "/presets/get_presets/", "product_name=&user_email=dj@example.com&page=1"},
        {"artist id 0 wins over a name",
         [] (SearchParameters& p)
         {
             // Zero is a real artist id here and doesn't mean "unset". Id and name share the
             // single artist field, so only one of them can be sent, and the id takes precedence.
             p.artistId = 0;
             p.artistName = "Name";
         },
         "/audioclip/search_audio/",
         "search=&searchPlatform=BW Gramo Lux&page=1&artist=0&email=dj@example.com"},
        {"artist name without id", [] (SearchParameters& p) { p.artistName = "Name"; },
         "/audioclip/search_audio/",
         "search=&searchPlatform=BW Gramo Lux&page=1&artist=Name&email=dj@example.com"},
        {"type and genre",
         [] (SearchParameters& p)
         {
             p.type = "loop";
             p.genre = "house";
         },
         "/audioclip/search_audio/",
         "search=&searchPlatform=BW Gramo Lux&page=1&type=loop&genre=house&email=dj@example.com"},
        {"clip search inside a pack is the pack view",
         [] (SearchParameters& p)
         {
             // Setting a pack id turns the search into the same request that viewPack (12, 3)
             // sends, with the pack first and an empty search text.
             p.packId = 12;
             p.page = 3;
         },
         "/audioclip/search_audio/",
         "pack=12&search=&searchPlatform=BW Gramo Lux&page=3&email=dj@example.com"},
    };

    for (const auto& c : cases)
    {
        SearchParameters p;
        c.edit (p);
        const auto r = sentBy ([&] { client.refreshSearch (p); }, c.name);
        EXPECT_EQ (r.path, c.path) << c.name;
        EXPECT_EQ (r.describeFields(), c.fields) << c.name;
    }

    // The client is shared by all rows, so this reads what the last one left behind; the pack row
    // has to stay at the end of the table.
    EXPECT_EQ (client.currentSearch.page, 0) << "the pack view waits for the answer's pagination";
    EXPECT_EQ (client.currentSearch.pages, 1);
}

TEST_F (API_AdaptorRequestsTest, PagingAndUnknownSearchTypes)
{
    API_Adaptor client;
    SearchParameters p;
    p.searchType = 2;
    p.page = 2;
    p.pages = 5;
    // Paging starts from the client's stored search, so it can be set up directly without a first
    // request. Page 2 of 5 must ask for page 3 and remember it.
    client.currentSearch = p;
    auto r = sentBy ([&] { client.nextPageOfSearchResults(); }, "page 2 of 5");
    EXPECT_EQ (r.field ("page"), "3");
    EXPECT_EQ (client.currentSearch.page, 3);

    server.clearRequests();
    // On the last page, 5 of 5, there is nothing further to fetch and no request may go out.
    client.currentSearch.page = 5;
    client.nextPageOfSearchResults();
    SearchParameters odd;
    // No search has type 7. The parameters are still stored as the current search, which the text
    // "kept" shows, but nothing is sent or left in the queue.
    odd.searchType = 7;
    odd.searchText = "kept";
    client.refreshSearch (odd);
    // Queued requests leave after the call has returned, so a count of zero means something only
    // after a wait.
    gltest::runMessageLoop (400);
    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_EQ (client.currentSearch.searchText, "kept");
    EXPECT_TRUE (client.requests.isEmpty());
}

TEST_F (API_AdaptorRequestsTest, EmailRules)
{
    API_Adaptor client;
    struct Case
    {
        const char* name;
        juce::var email; // void: property missing
        std::function<void()> call;
        // Whether the e-mail field is in the request. The request itself goes out in every row.
        bool sent;
        const char* field;
    };
    // The calls differ in what they take for a missing e-mail. getPreset, getClipInfo and the
    // preset-pack view leave the field out when the e-mail is empty, and getPreset does so for the
    // placeholder address too. downloadAudio looks only at whether the property exists, so an
    // empty one is sent. The preset search sends the field even when it is empty.
    const Case cases[] = {
        {"getPreset with the placeholder", "unregistered@brindlewick.example",
         [&] { client.getPreset (1, true); }, false, "user_email"},
        {"getPreset with no e-mail", "", [&] { client.getPreset (1, true); }, false, "user_email"},
        {"getClipInfo with an empty e-mail", "", [&] { client.getClipInfo (1, true, false); }, false,
         "email"},
        {"downloadAudio with an empty but present e-mail", "",
         [&] { client.downloadAudio (1, true, {}, false); }, true, "email"},
        {"downloadAudio without the property",
         {},
         [&] { client.downloadAudio (1, true, {}, false); },
         false,
         "email"},
        {"preset search while logged out", "",
         [&]
         {
             SearchParameters p;
             p.searchType = 2;
             client.refreshSearch (p);
         },
         true, "user_email"},
        {"preset pack view while logged out", "", [&] { client.viewPresetPackItems (1); }, false,
         "user_email"},
    };
    for (const auto& c : cases)
    {
        // Setting a property to a void value isn't the same as removing it, and the downloadAudio
        // rows depend on that difference.
        if (c.email.isVoid())
            API_Adaptor::userData.removeProperty ("email", nullptr);
        else
            API_Adaptor::userData.setProperty ("email", c.email, nullptr);
        const auto r = sentBy (c.call, c.name);
        EXPECT_EQ (r.hasField (c.field), c.sent) << c.name;
        if (c.sent)
        {
            EXPECT_EQ (r.field (c.field), "") << c.name;
        }
    }
}

TEST_F (API_AdaptorRequestsTest, PresetUploadReportsItsOutcome)
{
    const auto presetFile = scratch.getChildFile ("P.fx");
    presetFile.replaceWithText ("<p/>");

    struct Case
    {
        const char* name;
        Reply reply;
        bool closedPort;
        const char* shown;
        bool emailed;
    };
    // Only an error message from the service is also reported by e-mail, whatever the HTTP status.
    // A failure without one, or a lost connection, shows a general notice and sends no mail.
    const Case cases[] = {
        {"success", {200, "{\"id\": 3}"}, false, "Preset Saved", false},
        {"service error", {200, "{\"error_message\": \"Name taken\"}"}, false, "Name taken", true},
        {"error with a failure status", {400, "{\"error_message\": \"Bad\"}"}, false, "Bad", true},
        {"server failure", {500, "oops", "text/plain"}, false, "Preset Upload Failed", false},
        {"no connection", {}, true, "Network Error", false},
        {"dropped connection",
         {200, "{}", "application/json", 0, Reply::Mode::drop},
         false,
         "Network Error",
         false},
    };

    for (const auto& c : cases)
    {
        server.reply ("/presets/upload_preset/", c.reply);
        server.clearRequests();
        {
            // The list of notices is guarded by this lock, so it is emptied under it. Without the
            // clearing, a notice from the previous row would break the exact comparison below.
            std::scoped_lock sl (messageLock);
            messages.clear();
        }
        if (c.closedPort)
            gl::DeploymentSettings::set (
                gl::online::settingKeys::webService,
                "http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) + "/");

        API_Adaptor client;
        juce::ValueTree meta ("meta");
        meta.setProperty ("name", "P", nullptr);
        client.uploadPreset (meta, presetFile);

        // Read straight after the call, with no message loop run in between: the upload has to
        // finish and report before it returns.
        EXPECT_EQ (shownMessages(), juce::StringArray (c.shown)) << c.name;
        // The version is written into the caller's own tree, because ValueTree copies share one
        // node. This holds in the failing rows too.
        EXPECT_EQ (meta["product_version"].toString(), "7.28") << c.name;

        bool emailed = false;
        // The upload itself is in the same list, so the error mail is picked out by its path. For
        // "Name taken" its message must read "connection error Name taken".
        for (const auto& r : server.requests())
            if (r.path == "/send_error_email/")
            {
                emailed = true;
                EXPECT_EQ (r.field ("subject"), "ERROR") << c.name;
                EXPECT_EQ (r.field ("message"), "connection error " + std::string (c.shown)) << c.name;
            }
        EXPECT_EQ (emailed, c.emailed) << c.name;
        gl::DeploymentSettings::set (gl::online::settingKeys::webService, server.baseUrl());
    }
}

TEST_F (API_AdaptorRequestsTest, AudioUploadsRefuseWhatTheyCannotSend)
{
    const auto exact = scratch.getChildFile ("exact.wav");
    const auto over = scratch.getChildFile ("over.wav");
    // resize_file works only on a file that already exists. It then sets the length without the
    // test having to write 200 MB of data.
    exact.create();
    over.create();
    std::filesystem::resize_file (exact.getFullPathName().toStdString(), 200000000);
    std::filesystem::resize_file (over.getFullPathName().toStdString(), 200000001);

    struct Case
    {
        juce::File file;
        bool ok;
        const char* name;
    };
    // The limit is inclusive: 200000000 bytes pass and 200000001 don't. Anything that is not an
    // existing file is refused as well.
    const Case cases[] = {
        {exact, true, "exactly 200000000 bytes"},
        {over, false, "one byte more"},
        {scratch, false, "a folder"},
        {scratch.getChildFile ("missing.wav"), false, "missing"},
        {juce::File(), false, "no path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (API_Adaptor::isUploadableAudioFile (c.file), c.ok) << c.name;

    API_Adaptor client;
    // The refusal comes before any traffic: the result is an invalid tree, and the server has
    // still seen nothing after the wait.
    EXPECT_FALSE (client.uploadAudio (over, "pack", true).isValid());
    gltest::runMessageLoop (200);
    EXPECT_EQ (server.requestCount(), 0u);
    exact.deleteFile();
    over.deleteFile();
}

namespace
{
/** Looks a clip up by file name (blocking) and runs the message loop until its answer's tree
    arrives; an invalid tree when none does. */
juce::ValueTree clipInfo (API_Adaptor& client, const juce::String& fileName)
{
    // Optional, so that "no answer yet" can be told from an answer whose tree is empty.
    std::optional<juce::ValueTree> tree;
    client.getClipInfoForFilename (fileName, true, {}, [&] (juce::ValueTree answer) { tree = answer; });
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return tree.has_value(); }, 10000)) << fileName;
    return tree.value_or (juce::ValueTree());
}
} // namespace

TEST_F (API_AdaptorRequestsTest, BlockingAnswersComeBackAsTrees)
{
    server.reply ("/registration/get_user_info/", {200, "{\"userId\": 42, \"name\": \"DJ\"}"});
    server.reply ("/audioclip/get_audio_info/", {200, "{\"download_link\": \"x\"}"});

    API_Adaptor client;
    // A blocking profile fetch returns its tree directly, with the JSON keys as properties. The
    // queued form below has nothing to return yet and gives an invalid tree.
    const auto profile = client.get_BW_UserInfo ("dj@example.com", true);
    EXPECT_EQ (profile.getType().toString(), "userData");
    EXPECT_EQ ((int)profile["userId"], 42);
    EXPECT_TRUE (client.responses.isEmpty()) << "a profile fetch is not saved";
    EXPECT_FALSE (client.get_BW_UserInfo ("dj@example.com", false).isValid());

    EXPECT_EQ (clipInfo (client, "a.wav")["download_link"].toString(), "x");
    bool answered = false;
    client.getClipInfoForFilename ("a.wav", false, {}, [&] (juce::ValueTree) { answered = true; });
    gltest::runMessageLoop (300);
    EXPECT_FALSE (answered) << "a queued look-up calls back nothing";

    // From here on nothing listens at the service address, so both kinds of look-up fail to
    // connect.
    gl::DeploymentSettings::set (gl::online::settingKeys::webService,
                                 "http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) +
                                     "/");
    // A failed fetch still gives a tree of the usual type, only without properties, so a caller
    // can read from it without a special case.
    const auto none = client.get_BW_UserInfo ("dj@example.com", true);
    EXPECT_EQ (none.getType().toString(), "userData");
    EXPECT_EQ (none.getNumProperties(), 0);
    const auto empty = clipInfo (client, "a.wav");
    // Validity matters here: clipInfo returns an invalid tree when no callback comes, so a valid
    // but empty one proves that the failed look-up did call back.
    EXPECT_TRUE (empty.isValid());
    EXPECT_EQ (empty.getNumProperties() + empty.getNumChildren(), 0);
}

TEST_F (API_AdaptorRequestsTest, DownloadPresetPlacesAndProtectsTheFile)
{
    server.reply ("/presets/download_preset/", {200, "<new/>", "text/plain"});

    struct Case
    {
        const char* processor;
        const char* expected; // relative to presetDir
    };
    // The folder is the processor's name without "BW ". For "BW " alone nothing remains, and the
    // file goes directly into the preset folder.
    const Case cases[] = {
        {"BW Looper", "Looper/Warm.fx"}, {"Vaultsong", "Vaultsong/Warm.fx"}, {"BW ", "Warm.fx"}};
    for (const auto& c : cases)
    {
        presetDir.deleteRecursively();
        API_Adaptor client;
        gltest::NamedTestPlugin p (c.processor);
        client.downloadPreset ("Warm", &p, true);
        EXPECT_EQ (presetDir.getChildFile (c.expected).loadFileAsString(), "<new/>") << c.processor;
    }

    // A failed download keeps the old preset.
    for (auto reply : {Reply{404, "no", "text/plain"},
                       Reply{200, "<half-of-it/>", "text/plain", 0, Reply::Mode::shortBody}})
    {
        // The first answer fails by its status. The second has status 200 but a body that ends
        // early, so the status alone can't decide whether the old file may be replaced.
        server.reply ("/presets/download_preset/", reply);
        const auto old = presetDir.getChildFile ("Looper/Warm.fx");
        old.getParentDirectory().createDirectory();
        ASSERT_TRUE (old.replaceWithText ("<old/>"));
        API_Adaptor client;
        gltest::NamedTestPlugin p ("BW Looper");
        client.downloadPreset ("Warm", &p, true);
        EXPECT_EQ (old.loadFileAsString(), "<old/>") << reply.status;
    }

    // Names that are not plain file names send nothing.
    server.clearRequests();
    API_Adaptor client;
    gltest::NamedTestPlugin p ("BW Looper");
    // With the prefix removed this name is "../..", which would lead out of the preset folder, so
    // the product name has to be checked as well as the preset name.
    gltest::NamedTestPlugin climber ("BW ../..");
    client.downloadPreset ("../../evil", &p, true);
    client.downloadPreset ("sub/evil", &p, true);
    client.downloadPreset ("Warm", &climber, true);
    EXPECT_EQ (server.requestCount(), 0u);
}

TEST_F (API_AdaptorRequestsTest, DownloadAudioFetchesTheRightLink)
{
    const auto base = server.baseUrl();
    struct Case
    {
        const char* name;
        std::string answer;
        // Files put into the downloads folder before the call, as if fetched earlier.
        std::vector<const char*> present;
        const char* expectedFile; // relative to the downloads folder, "" for none
        size_t requests;
    };
    // Two requests mean the look-up plus one media download; one means the look-up alone. A
    // download link wins over a preview link. For a preview, k_p.mp3 is matched to the full copy
    // k.wav, and if that is already on disk nothing more is fetched. The link's path below the
    // service address becomes the path below the downloads folder.
    const Case cases[] = {
        {"owned clip takes the download link",
         "{\"download_link\": \"" + base.toStdString() + "media/k.wav\", \"preview_link\": \"" +
             base.toStdString() + "media/k_p.mp3\"}",
         {},
         "media/k.wav",
         2},
        {"preview link with the full copy present downloads nothing",
         "{\"preview_link\": \"" + base.toStdString() + "media/k_p.mp3\"}",
         {"media/k.wav"},
         "media/k.wav",
         1},
        {"preview link alone downloads the preview",
         "{\"preview_link\": \"" + base.toStdString() + "media/k_p.mp3\"}",
         {},
         "media/k_p.mp3",
         2},
        {"no link", "{\"title\": \"k\"}", {}, "", 1},
        {"hostile link", "{\"download_link\": \"" + base.toStdString() + "..%2F..%2Fevil.wav\"}", {}, "", 1},
        {"link to a local file", "{\"download_link\": \"file:///etc/hostname\"}", {}, "", 1},
    };

    server.reply ("/media/k.wav", {200, "full", "audio/wav"});
    server.reply ("/media/k_p.mp3", {200, "preview", "audio/mpeg"});

    for (const auto& c : cases)
    {
        downloadDirectory.deleteRecursively();
        for (auto* f : c.present)
        {
            downloadDirectory.getChildFile (f).getParentDirectory().createDirectory();
            downloadDirectory.getChildFile (f).replaceWithText ("full");
        }
        server.reply ("/audioclip/get_audio_info/", {200, c.answer});
        server.clearRequests();

        API_Adaptor client;
        ChangeCounter changes (client);
        gltest::runMessageLoop (30); // lets the client hook itself to its downloader
        client.downloadAudio (5, true, {}, true);
        gltest::runMessageLoop (150);

        EXPECT_EQ (server.requestCount(), c.requests) << c.name;
        juce::Array<juce::File> files;
        // The folder was deleted above and comes back only if something is stored in it.
        if (downloadDirectory.isDirectory())
            downloadDirectory.findChildFiles (files, juce::File::findFiles, true);
        if (*c.expectedFile == 0)
        {
            EXPECT_TRUE (files.isEmpty()) << c.name;
        }
        else
        {
            // Exactly one file, so neither a preview beside the full copy nor a leftover partial
            // file would pass.
            ASSERT_EQ (files.size(), 1) << c.name;
            EXPECT_EQ (files[0].getRelativePathFrom (downloadDirectory), juce::String (c.expectedFile))
                << c.name;
            // Also required when the full copy was already there: listeners hear that the clip is
            // available although nothing was downloaded.
            EXPECT_GT (changes.count, 0) << c.name;
        }
    }
}

TEST_F (API_AdaptorRequestsTest, AClipLookUpLeavesTheMessageThreadFree)
{
    server.reply ("/audioclip/get_audio_info/",
                  {200, "{\"download_link\": \"x\"}", "application/json", 1000});
    API_Adaptor client;
    ChangeCounter changes (client);
    std::optional<juce::ValueTree> tree;
    gltest::TimerTicks ticks;
    // Even the blocking form returns at once and delivers its answer through the callback, so
    // neither the tree nor a saved response may exist yet.
    client.getClipInfoForFilename ("a.wav", true, {}, [&] (juce::ValueTree answer) { tree = answer; });
    EXPECT_FALSE (tree.has_value());
    EXPECT_TRUE (client.responses.isEmpty()) << "nothing before the answer";

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return tree.has_value(); }, 10000));
    EXPECT_GE (ticks.count, 15) << "the message loop ran while the service answered";
    EXPECT_EQ ((*tree)["download_link"].toString(), "x");
    EXPECT_EQ (client.responses.size(), 1) << "saved";
    gltest::runMessageLoop (50);
    EXPECT_GT (changes.count, 0) << "and announced";

    bool called = false;
    {
        API_Adaptor gone;
        gone.getClipInfoForFilename ("a.wav", true, {}, [&] (juce::ValueTree) { called = true; });
    }
    // Longer than the 1000 ms the service takes, so the answer has time to arrive after its client
    // was destroyed.
    gltest::runMessageLoop (1500);
    EXPECT_FALSE (called) << "an answer for a client that is gone is dropped";
}

TEST_F (API_AdaptorRequestsTest, AQueuedClipDownloadAsksForItsLinksOffTheMessageThread)
{
    const auto link = server.baseUrl() + "media/k.wav";
    server.reply ("/audioclip/get_audio_info/",
                  {200, "{\"download_link\": \"" + link.toStdString() + "\"}", "application/json", 1000});
    server.reply ("/media/k.wav", {200, "full", "audio/wav"});
    downloadDirectory.deleteRecursively();
    const auto target = downloadDirectory.getChildFile ("media/k.wav");

    {
        API_Adaptor gone;
        // The target file depends on the link in the answer, so the call can only return an empty
        // File at this point.
        EXPECT_EQ (gone.downloadAudio (5, false, {}, true), juce::File());
    }
    API_Adaptor client;
    gltest::runMessageLoop (30); // lets the client hook itself to its downloader
    gltest::TimerTicks ticks;
    EXPECT_EQ (client.downloadAudio (5, false, {}, true), juce::File());
    EXPECT_FALSE (target.exists()) << "nothing before the answer";

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return target.existsAsFile(); }, 10000));
    EXPECT_GE (ticks.count, 15) << "the message loop ran while the service answered";
    EXPECT_EQ (target.loadFileAsString(), "full");
    // Leaves time for a late second download, which would otherwise escape the count below.
    gltest::runMessageLoop (300);
    // Both clients send a look-up, so only media requests are counted. The one expected belongs to
    // the client that is still alive.
    size_t media = 0;
    for (const auto& r : server.requests())
        media += r.path == "/media/k.wav" ? 1u : 0u;
    EXPECT_EQ (media, 1u) << "the links for a client that is gone download nothing";
}

TEST_F (API_AdaptorRequestsTest, ProfileWritesAndStaffDeletesLeaveTheMessageThreadFree)
{
    // The service holds each answer until the message loop has run after the call (at most
    // 500 ms, within the calls' own time limits): a call that waited on the message thread
    // would keep the loop from running meanwhile.
    gl::online::setStaffCheck ([] { return true; });
    struct Case
    {
        const char* name;
        const char* path;
        std::function<void()> call;
    };
    API_Adaptor client;
    const Case cases[] = {
        {"setUserInfo", "/registration/set_user_info/",
         [&]
         {
             juce::ValueTree profile ("userInfo");
             profile.setProperty ("name", "DJ X", nullptr);
             client.setUserInfo (profile);
         }},
        {"staff delete", "/presets/delete/",
         [] {
             API_Adaptor::sendInBackground (gl::online::presetDeleteRequest ("9", "Lead", "dj@example.com"));
         }},
    };
    for (const auto& c : cases)
    {
        // Shared ownership, because the server's handler and the timer callback each keep these
        // flags and may still hold them after this pass of the loop has ended. They are atomic
        // since the handler waits on one while the message loop sets it.
        auto loopRan = std::make_shared<std::atomic<bool>> (false);
        auto answered = std::make_shared<std::atomic<int>> (0); // 1: loop ran first, 2: it did not
        server.handle (c.path,
                       [loopRan, answered] (const gltest::RecordedRequest&)
                       {
                           for (int i = 0; i < 50 && !*loopRan; ++i)
                               std::this_thread::sleep_for (std::chrono::milliseconds (10));
                           *answered = *loopRan ? 1 : 2;
                           return Reply (200, "{}");
                       });
        // Scheduled before the call, but it can fire only when the message loop runs. If the call
        // blocked this thread, the flag would stay false, the handler would give up after 50 waits
        // of 10 ms, and answered would become 2.
        juce::Timer::callAfterDelay (1, [loopRan] { *loopRan = true; });
        c.call();
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return *answered != 0; }, 5000)) << c.name;
        EXPECT_EQ (answered->load(), 1)
            << c.name << ": the message loop ran while the service held the answer";
    }
    // The staff check is global, so it is removed again; otherwise later tests in the same process
    // would run as staff.
    gl::online::setStaffCheck ({});
}
