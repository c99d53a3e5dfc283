#pragma once

#include "shared/SharedData.h"
#include "online/API_Adaptor.h"
#include "online/AutoUpdater.h"
#include "online/Downloader.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The updater window: every product of the maker with its installed and its newest version,
    and a button per product that downloads its installer into updateDir, cancels a running
    download or points the user at a downloaded installer. Nothing downloaded is ever opened
    or run.

    The product list is asked of the window's own web client until one arrives; the installed
    versions are the "version" of the user-data children named after the products. Rows get
    their components at the first paint that reaches them. Deleted at shut-down at the latest.
    Message thread only; the row downloads run on their downloaders' threads.
*/
class AutoUpdaterUI : public ColorShiftingComponent,
                      public juce::Button::Listener,
                      public juce::DeletedAtShutdown,
                      public juce::ChangeListener,
                      public juce::Timer
{
public:
    /** Deletes old installers, asks for the product list, sizes itself 500 x 550 and starts
        its timer. updater is the shared checker (only kept; the shared state's is taken, and
        made when missing, for null); userData holds the installed versions.
    */
    AutoUpdaterUI (AutoUpdater* updater, juce::ValueTree userData);

    /** The "Get Updates" action: a window for the shared checker and user data, in a
        SettingsWindow titled "Brindlewick Software Plugins" shown on a Screen. Returns the
        window, owned by its SettingsWindow.
    */
    static AutoUpdaterUI* show();
    /** Destroys the client, then the row downloaders (a running one stops and leaves no file),
        the row buttons and the product links.
    */
    ~AutoUpdaterUI() override;

    void paint (juce::Graphics& g) override;
    /** Asks for the product list again while none has arrived (client idle, at most once a
        second), then repaints.
    */
    void timerCallback() override;
    /** Takes a product list answered by the client; other broadcasters are ignored. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** A row button: cancels its running download, names the folder of a downloaded installer,
        or starts the download.
    */
    void buttonClicked (juce::Button* button) override;

    /** The installer file for an installer URL inside updateDir: the URL's path without its
        query, cleaned, unescaped, its last segment cleaned again. An empty juce::File when that
        name is refused by gl::online::isSafeFileName. A folder of that name is left in place.
    */
    static juce::File getUpdateFileForURL (juce::URL url);
    /** The "version" of the user-data child named after product (reduced to a-z, A-Z, 0-9 and
        "_"); 0 when there is none.
    */
    float getInstalledVersion (juce::String product) const;
    /** Deletes every "*.pkg" and "*.exe" regular file below folder last modified more than
        three days before now (or at an unreadable time); links are neither followed nor deleted.
    */
    static void deleteOldInstallers (const juce::File& folder, juce::Time now);
    /** product reduced to a-z, A-Z, 0-9 and "_". */
    static juce::String productKey (const juce::String& product);

    /** The newest product list; invalid until one arrives. */
    const juce::ValueTree& getVersionList() const noexcept { return versionList; }
    /** The button of row i, or null before the row was painted. */
    juce::TextButton* getRowButton (int i) const noexcept { return rowButtons[i]; }
    /** The product link of row i, or null before the row was painted. */
    juce::HyperlinkButton* getProductLink (int i) const noexcept { return productLinks[i]; }
    /** The downloader of row i, or null before the row was painted. */
    Downloader* getRowDownloader (int i) const noexcept { return rowDownloaders[i]; }
    /** The update checker the window keeps. */
    AutoUpdater* getUpdateChecker() const noexcept { return updateChecker; }
    /** The window's web client. */
    API_Adaptor& getClient() noexcept { return *client; }

    /** Default size and timer period. */
    static constexpr int defaultWidth = 500, defaultHeight = 550, timerMs = 66;
    /** The shortest time between two requests of the product list. */
    static constexpr juce::uint32 requestIntervalMs = 1000;
    /** Installers older than this many days are deleted when the window opens. */
    static constexpr double installerMaxAgeDays = 3.0;

private:
    /** Makes the components of new rows, sets the row buttons' states and grows the window. */
    void updateRows();
    void updateRowButton (int row, const juce::ValueTree& product, const juce::File& installer);
    bool hasProducts() const;
    void requestProductList();

    /** Keeps the shared state (and so a checker taken from it) alive while the window lives. */
    juce::SharedResourcePointer<MySharedData> sharedData;
    AutoUpdater* updateChecker = nullptr;
    juce::ValueTree userDataTree;
    juce::ValueTree versionList;
    std::unique_ptr<API_Adaptor> client;
    juce::OwnedArray<juce::HyperlinkButton> productLinks;
    juce::OwnedArray<juce::TextButton> rowButtons;
    juce::OwnedArray<Downloader> rowDownloaders;
    juce::uint32 lastRequestMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdaterUI)
};
