/*
 * Checks the update window against a local test server: which rows and buttons it shows, how
 * installers are fetched, cancelled and cleaned up, and what happens without a usable product
 * list. A test sets the replies first, then constructs the window, which requests the list by
 * itself, and pumps the message loop until the list arrives. Rows are read after a snapshot has
 * painted them. The files in the updates folder are both an input to the button texts and the
 * result of a download.
 */
#include "FrameTestSupport.h"

#include "frame/AutoUpdaterUI.h"
#include "shared/WebPageOpener.h"
#include "globals/globals.h"
#include "online/OnlineSettings.h"

#include <vector>

namespace
{
using gltest::Reply;

const std::string versionsPath = "/updates/get_all_current_versions/";

struct Product
{
    juce::String name;
    // Sent as given, either as text or as a number, since the window has to read both.
    juce::var version;
    juce::String download; ///< below the server; empty: no "download" member
};

/** Every file and folder below updateDir, hidden ones included, sorted. */
juce::StringArray updateFiles()
{
    juce::StringArray names;
    for (const auto& f : updateDir.findChildFiles (juce::File::findFilesAndDirectories, true))
        names.add (f.getRelativePathFrom (updateDir));
    names.sort (false);
    return names;
}

void makeFile (const juce::File& f, const juce::String& text = "installer")
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
}

class AutoUpdaterUITest : public frametest::FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Files left by another test would change the button texts, because an installer on disk
        // turns Download into Install.
        updateDir.deleteRecursively();
        updateDir.createDirectory();
        // Addresses are recorded instead of opened. The callback holds this fixture, so TearDown()
        // removes it before the fixture dies.
        WebPageOpener::setLauncher ([this] (const juce::URL& u) { opened.add (u.toString (true)); });
    }

    void TearDown() override
    {
        WebPageOpener::setLauncher ({});
        FrameTest::TearDown();
    }

    std::string listJson (const std::vector<Product>& products) const
    {
        juce::Array<juce::var> list;
        for (const auto& p : products)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("product", p.name);
            o->setProperty ("version", p.version);
            if (p.download.isNotEmpty())
                o->setProperty ("download", server.baseUrl() + p.download);
            list.add (juce::var (o));
        }
        return juce::JSON::toString (juce::var (list), true).toStdString();
    }

    /** A window whose product list has arrived and whose rows are painted. */
    std::unique_ptr<AutoUpdaterUI> openWith (const std::vector<Product>& products)
    {
        // The reply must be in place first, because constructing the window is enough to start the
        // request.
        server.reply (versionsPath, {200, listJson (products)});
        auto ui = std::make_unique<AutoUpdaterUI> (nullptr, userData);
        // EXPECT is used because a fatal ASSERT cannot return from a function that has a result.
        EXPECT_TRUE (gltest::runMessageLoopUntil (
            [&] { return ui->getVersionList().getNumChildren() == (int)products.size(); }, 8000));
        paintOnce (*ui);
        return ui;
    }

    // The image is thrown away; taking it forces a paint, which brings the rows up to date.
    static void paintOnce (juce::Component& c) { c.createComponentSnapshot (c.getLocalBounds()); }

    juce::ValueTree userData{"userData"};
    juce::StringArray opened;
};

// The key is the product name without its spaces, so Gramo Lux is found under GramoLux.
juce::ValueTree installed (const juce::String& key, float version)
{
    juce::ValueTree t (key);
    t.setProperty ("version", version, nullptr);
    return t;
}
} // namespace

TEST_F (AutoUpdaterUITest, InstallerNamesComeFromTheLastSegmentAndRefusedOnesGiveNone)
{
    struct Case
    {
        const char* url;
        const char* expected; ///< file name in updateDir, empty: none
    };
    // The last segment is decoded before it is judged: %2E%2E becomes two dots and %5C a
    // backslash, and both give no file, as do a leading ~ and an empty segment. The query is not
    // part of the name, and a doubled slash does no harm.
    const Case cases[] = {
        {"https://h/dl/Setup%20One.pkg?x=1", "Setup One.pkg"},
        {"https://h/a/b//c.exe", "c.exe"},
        {"https://h/dl/%2E%2E", ""},
        {"https://h/dl/~x", ""},
        {"https://h/dl/", ""},
        {"https://h/dl/a%5Cb.pkg", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        const auto file = AutoUpdaterUI::getUpdateFileForURL (juce::URL (c.url));
        if (*c.expected == 0)
            EXPECT_EQ (file, juce::File()) << c.url;
        else
            EXPECT_EQ (file, updateDir.getChildFile (c.expected)) << c.url;
    }

    // When a folder has the installer's name, the lookup still returns its path but must leave the
    // folder and its contents alone.
    makeFile (updateDir.getChildFile ("Setup One.pkg/inside.txt"));
    EXPECT_TRUE (AutoUpdaterUI::getUpdateFileForURL (juce::URL ("https://h/Setup%20One.pkg")).isDirectory());
    EXPECT_TRUE (updateDir.getChildFile ("Setup One.pkg/inside.txt").existsAsFile())
        << "a folder is never deleted";
}

TEST_F (AutoUpdaterUITest, OldInstallersBelowTheUpdatesFolderAreDeleted)
{
    // The same instant sets the ages and drives the clean-up, so the test's own running time
    // cannot move a file across the limit.
    const auto now = juce::Time::getCurrentTime();
    const auto outside = appDir.getChildFile ("outsideUpdates");
    outside.deleteRecursively();
    struct Case
    {
        juce::File file;
        double ageDays;
        bool kept;
    };
    // The limit lies between 2 and 3.5 days. Subfolders are searched, which removes sub/old.pkg,
    // while the text file stays however old it is.
    const Case cases[] = {
        {updateDir.getChildFile ("sub/old.pkg"), 4.0, false},
        {updateDir.getChildFile ("old.exe"), 3.5, false},
        {updateDir.getChildFile ("sub/recent.pkg"), 2.0, true},
        {updateDir.getChildFile ("notes.txt"), 10.0, true},
        {outside.getChildFile ("linked.exe"), 10.0, true},
    };
    for (const auto& c : cases)
    {
        makeFile (c.file);
        ASSERT_TRUE (c.file.setLastModificationTime (now - juce::RelativeTime::days (c.ageDays)));
    }
    // The link comes after the loop because makeFile() has to create its target first. The old
    // installer behind it must survive, so the search may not pass through links.
    ASSERT_TRUE (outside.createSymbolicLink (updateDir.getChildFile ("link"), true));

    AutoUpdaterUI::deleteOldInstallers (updateDir, now);
    for (const auto& c : cases)
        EXPECT_EQ (c.file.existsAsFile(), c.kept) << c.file.getFullPathName();
    EXPECT_TRUE (updateDir.getChildFile ("link").isSymbolicLink());
    outside.deleteRecursively();
}

TEST_F (AutoUpdaterUITest, RowButtonsFollowTheInstalledAndAvailableVersions)
{
    userData.appendChild (installed ("GramoLux", 7.28f), nullptr);
    userData.appendChild (installed ("Older", 2.0f), nullptr);
    userData.appendChild (installed ("OlderPresent", 2.0f), nullptr);
    userData.appendChild (installed ("Newer", 3.0f), nullptr);
    // Files and installed versions are set up before the window opens, because the row states are
    // worked out from both.
    for (auto* name : {"gl.pkg", "here.pkg", "olderpresent.pkg"})
        makeFile (updateDir.getChildFile (name));

    struct Case
    {
        Product product;
        const char* text;
        bool enabled;
    };
    // For an outdated product an installer on disk decides: Older offers Get Update, Older Present
    // offers Install. A newer installed version offers Download, like a product that is not
    // installed. Without a usable file name the button is disabled. The stored 7.28f is about
    // 7.2800002 as a double, so an exact comparison with the text 7.28 would find them different.
    const std::vector<Case> cases = {
        {{"Gramo Lux", "7.28", "dl/gl.pkg"}, "Up To Date", false},
        {{"Not Here", 1.0, "dl/here.pkg"}, "Install", true},
        {{"Fresh", 1.0, "dl/fresh.pkg"}, "Download", true},
        {{"Older", "2.5", "dl/older.pkg"}, "Get Update", true},
        {{"Older Present", 2.5, "dl/olderpresent.pkg"}, "Install", true},
        {{"Newer", 1.0, "dl/newer.pkg"}, "Download", true},
        {{"No Download", 1.0, ""}, "Download", false},
        {{"Refused", 1.0, "dl/%2E%2E"}, "Download", false},
    };
    std::vector<Product> products;
    for (const auto& c : cases)
        products.push_back (c.product);

    auto ui = openWith (products);
    for (int i = 0; i < (int)cases.size(); ++i)
    {
        auto* button = ui->getRowButton (i);
        ASSERT_NE (button, nullptr) << cases[(size_t)i].product.name;
        EXPECT_EQ (button->getButtonText(), cases[(size_t)i].text) << cases[(size_t)i].product.name;
        EXPECT_EQ (button->isEnabled(), cases[(size_t)i].enabled) << cases[(size_t)i].product.name;
    }
    EXPECT_FALSE (updateDir.getChildFile ("gl.pkg").exists()) << "an up-to-date product's installer goes";
    EXPECT_TRUE (updateDir.getChildFile ("here.pkg").existsAsFile());
    EXPECT_EQ (ui->getHeight(), AutoUpdaterUI::defaultHeight);
    gltest::saveSnapshot (*ui, "updater_row_states");
}

TEST_F (AutoUpdaterUITest, ProductLinksOpenTheProductPageThroughTheOpener)
{
    // The page name keeps letters and digits and drops the spaces, full stop, hyphen and
    // exclamation mark.
    auto ui = openWith ({{"Mr. Fancy-Pants 2!", 1.0, "dl/x.pkg"}});
    auto* link = ui->getProductLink (0);
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getButtonText(), "Mr. Fancy-Pants 2!");
    // triggerClick() posts a message instead of calling the handler directly, so the loop has to
    // run before the check.
    link->triggerClick();
    gltest::runMessageLoop (50);
    EXPECT_EQ (opened, juce::StringArray (gl::online::webSiteBase() + "products/MrFancyPants2"));
}

TEST_F (AutoUpdaterUITest, InstallNamesTheFolderAndOpensNothing)
{
    makeFile (updateDir.getChildFile ("here.pkg"));
    auto ui = openWith ({{"Not Here", 1.0, "dl/here.pkg"}});
    ASSERT_EQ (ui->getRowButton (0)->getButtonText(), "Install");
    ui->setVisible (true);
    ui->buttonClicked (ui->getRowButton (0));
    gltest::runMessageLoop (50);
    const auto shown = messages.get();
    ASSERT_EQ (shown.size(), 1);
    EXPECT_TRUE (shown[0].contains (updateDir.getFullPathName())) << shown[0];
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (updateDir.getChildFile ("here.pkg").existsAsFile());
    EXPECT_TRUE (ui->isVisible());
}

TEST_F (AutoUpdaterUITest, DownloadsShowProgressAndCancelledOrFailedOnesLeaveNoFile)
{
    struct Case
    {
        const char* name;
        Reply reply;
        bool cancel;
        juce::StringArray left;
        const char* textAfter;
    };
    // The downloader writes pieces of 200 kB: the first is 40 % of this body, after 2 s.
    const std::string body (512000, 'p');
    // Slow is installed at 1.0 and offered at 2.0, so its button reads Get Update without a file
    // and Install once the file is complete.
    const Case cases[] = {
        {"complete", {200, body, "application/octet-stream"}, false, {"a.pkg"}, "Install"},
        {"cancelled at 40 %", Reply::trickle (body, 100000), true, {}, "Get Update"},
        {"missing", {404, "no", "text/plain"}, false, {}, "Get Update"},
        {"dropped", {200, "", "text/plain", 0, Reply::Mode::drop}, false, {}, "Get Update"},
    };
    userData.appendChild (installed ("Slow", 1.0f), nullptr);
    for (const auto& c : cases)
    {
        // The installer from the complete case would make the later rows read Install, so the
        // folder is emptied each time.
        updateDir.deleteRecursively();
        updateDir.createDirectory();
        server.reply ("/dl/a.pkg", c.reply);
        auto ui = openWith ({{"Other", 1.0, "dl/other.pkg"}, {"Slow", 2.0, "dl/a.pkg"}});
        auto* downloader = ui->getRowDownloader (1);
        ui->buttonClicked (ui->getRowButton (1));
        if (c.cancel)
        {
            // The first piece brings the progress to 200 * 1024 / 512000 = 0.4, past the 0.35
            // awaited here. About three seconds of the slow reply are then left in which to
            // cancel.
            ASSERT_TRUE (
                gltest::runMessageLoopUntil ([&] { return downloader->progress.load() >= 0.35; }, 10000))
                << c.name;
            EXPECT_LT (downloader->progress.load(), 1.0) << c.name;
            paintOnce (*ui);
            EXPECT_EQ (ui->getRowButton (1)->getButtonText(), "Cancel") << c.name;
            EXPECT_EQ (ui->getRowButton (0)->getButtonText(), "Download") << c.name;
            gltest::saveSnapshot (*ui, "updater_downloading");
            ui->buttonClicked (ui->getRowButton (1));
        }
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !downloader->isThreadRunning(); }, 10000))
            << c.name;
        // Messages from the finished thread may still be waiting; they are handled here before the
        // row is painted again.
        gltest::runMessageLoop (150);
        paintOnce (*ui);
        EXPECT_EQ (updateFiles(), c.left) << c.name;
        EXPECT_EQ (ui->getRowButton (1)->getButtonText(), c.textAfter) << c.name;
    }
}

TEST_F (AutoUpdaterUITest, WithoutAProductListItKeepsCheckingAtAGentlePace)
{
    struct Case
    {
        const char* name;
        Reply reply;
    };
    // The replies fail in different ways: a list without products, valid JSON that is no array, an
    // HTTP error and text that cannot be parsed. Each must lead to another attempt.
    const Case cases[] = {
        {"empty array", {200, "[]"}},
        {"object", {200, "{\"a\": {\"b\": 1}}"}},
        {"error text", {500, "Server Error", "text/plain"}},
        {"invalid JSON", {200, "[{\"product\": "}},
    };
    for (const auto& c : cases)
    {
        server.reply (versionsPath, c.reply);
        server.clearRequests();
        AutoUpdaterUI ui (nullptr, userData);
        // Two to four requests in three seconds fit a pause of about a second. Fewer would mean
        // that the window gave up, more that it floods the server.
        gltest::runMessageLoop (3000);
        const auto requests = server.requests().size();
        EXPECT_GE (requests, 2u) << c.name;
        EXPECT_LE (requests, 4u) << c.name;
        EXPECT_FALSE (ui.getVersionList().isValid()) << c.name;
        EXPECT_EQ (ui.getRowButton (0), nullptr) << c.name;
        if (c.name == cases[0].name)
            gltest::saveSnapshot (ui, "updater_checking_online");
    }
}

TEST_F (AutoUpdaterUITest, LongListsGrowTheWindowWhichNeverShrinks)
{
    const auto products = [] (int n)
    {
        std::vector<Product> list;
        for (int i = 0; i < n; ++i)
            list.push_back ({"Product " + juce::String (i), 1.0, "dl/p" + juce::String (i) + ".pkg"});
        return list;
    };
    // Ten rows need 34 + 220 + 45 = 299, less than the height the window already has.
    EXPECT_EQ (openWith (products (10))->getHeight(), 550);

    auto ui = openWith (products (30));
    EXPECT_EQ (ui->getHeight(), 34 + 22 * 30 + 45);
    server.reply (versionsPath, {200, listJson (products (10))});
    // The same window asks again, because only one that has already grown to 739 can show that it
    // does not shrink.
    ui->getClient().getAllCurrentVersions();
    ASSERT_TRUE (
        gltest::runMessageLoopUntil ([&] { return ui->getVersionList().getNumChildren() == 10; }, 8000));
    paintOnce (*ui);
    EXPECT_EQ (ui->getHeight(), 739);
}

TEST_F (AutoUpdaterUITest, GetUpdatesShowsTheSharedCheckersWindowWhichShutDownDeletesOnce)
{
    // With the checker removed, show() has to create it, and the window must use that shared one.
    clock.shared->autoUpdater.reset();
    server.reply (versionsPath, {200, listJson ({{"Slow", 1.0, "dl/slow.pkg"}})});
    server.reply ("/dl/slow.pkg", Reply::trickle (std::string (512000, 's'), 100000));

    auto* ui = AutoUpdaterUI::show();
    ASSERT_NE (clock.shared->autoUpdater, nullptr) << "the accessor made the missing checker";
    EXPECT_EQ (ui->getUpdateChecker(), clock.shared->autoUpdater.get());
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* window = dynamic_cast<SettingsWindow*> (ui->getParentComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getContent(), ui);

    ASSERT_TRUE (
        gltest::runMessageLoopUntil ([&] { return ui->getVersionList().getNumChildren() == 1; }, 8000));
    paintOnce (*ui);
    ui->buttonClicked (ui->getRowButton (0));
    // Deleting the window before the transfer has begun would leave nothing to clean up, so the
    // test waits for it.
    ASSERT_TRUE (
        gltest::runMessageLoopUntil ([&] { return ui->getRowDownloader (0)->isTransferring.load(); }, 8000));

    delete ui; // as the deleted-at-shut-down list does
    // The settings window must forget its content when that is deleted, or deleting the screens
    // below could reach a dead object.
    EXPECT_EQ (window->getContent(), nullptr);
    for (auto* s : Screen::getOpenScreens())
        delete s;
    // No message loop runs after the deletion, so the partial file has to be removed without the
    // help of later messages.
    EXPECT_TRUE (updateFiles().isEmpty()) << updateFiles().joinIntoString (", ");
}
