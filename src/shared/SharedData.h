#pragma once

#include "shared/PluginCommands.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/AudioPlayer.h"
#include "shared/SettingsFile.h"
#include "globals/SharedTransport.h"
#include "globals/globals.h"
#include "library_model/LibraryManager.h"
#include "online/AutoUpdater.h"

#include <atomic>

/** Adds the internal effects of the catalogue to list (front of the list, reverse catalogue
    order; entries already present are refreshed in place). Message thread. */
void AddNativePlugs (juce::KnownPluginList* list);

/** The process-wide shared state. Reached through juce::SharedResourcePointer<MySharedData>:
    the first pointer creates it, the last one deletes it.

    Construction, destruction and the change callbacks run on the message thread. Fields
    marked "audio thread" are written there and read elsewhere through the accessors named.
*/
class MySharedData : public juce::ChangeListener, public juce::ApplicationCommandTarget
{
public:
    MySharedData();
    ~MySharedData() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Application commands (message thread), registered with commandManager at construction:
    // the table of gl::pluginCommands.

    /** "Download Plugins": opens the maker's products page (the web site's "products/"). */
    static constexpr juce::CommandID downloadPluginsCommand = gl::pluginCommands::downloadPlugins;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    /** Fills info for the commands of getAllCommands; leaves it untouched for any other id. */
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& info) override;
    /** Carries out a command of getAllCommands and returns true; false for any other id. */
    bool perform (const InvocationInfo& info) override;

    //==============================================================================
    // User data and identity (message thread).

    /** The product name "Gramo Lux": the application name without its leading "BW ". */
    static juce::String getCurrentProductName();
    /** The application name "BW Gramo Lux". */
    static juce::String getApplicationName();
    /** The child of userData named after the product ("GramoLux"), created when missing. */
    juce::ValueTree getProductNode();
    /** The account's e-mail: the root's "email", else the store's (copied into the root),
        else the placeholder address for an unregistered user. */
    juce::String getEmail();
    /** The root's "id" as a 64-bit number, or -1 (none, or not a whole number in range). */
    juce::int64 get_BW_Id() const;
    /** "name", else "user_name", else the store's "name", else empty. */
    juce::String getUserName() const;
    /** Merges a web answer: its properties overwrite the root's, its children are appended.
        Secret-like properties (isSecretName) are never taken in, at any depth. */
    void update_BW_UserData (juce::ValueTree answer);
    /** True for a property name that may hold a secret: one containing "password", "passwd",
        "token", "secret" or "key", in any case. The bare name "key" counts only with
        bareKeyToo (below the root it names a musical key). */
    static bool isSecretName (const juce::String& name, bool bareKeyToo);
    /** Empties the account, before a log-in and at log-out: every property of the user data
        and of the store account, the store account's children and every other child of the
        user data go. The store account stays attached as the child that storeUserData (and
        whoever listens to it) follows, and the product node stays with its "version". */
    void emptyAccount();
    /** Writes settingsDir / "user" (temporary file moved into place). */
    void saveUserData();
    /** True when the e-mail equals, ignoring case, one of the staff addresses of the
        deployment setting "staffEmails" (comma separated; empty by default). Only decides
        what the interface shows. */
    bool isUserAdmin();
    /** The address returned for an unregistered user. */
    static juce::String getPlaceholderEmail();

    //==============================================================================
    // Library.

    /** The process-wide library, created (and its reader started) on the first call. Any
        thread but the audio thread: a caller that finds another creating it sleeps in steps
        of 100 ms. Never null. */
    LibraryManager* getLibrary();
    /** The library when one was created, else null; creates nothing. Any thread. */
    LibraryManager* getLibraryIfCreated() const noexcept { return libraryCreated.load(); }

    //==============================================================================
    // Update checker (message thread).

    /** The shared update checker, created when autoUpdater is empty. Never null. */
    AutoUpdater* getAutoUpdater();

    //==============================================================================
    // Audio device (message thread).

    /** The device manager, created on first use with this object as its change listener. */
    juce::AudioDeviceManager& getDeviceManager();
    /** Opens the device with two inputs and two outputs from "DEVICESETUP" or the default;
        with no device stored and prefersJack(), JACK's default device comes first. */
    void initAudioDevice (int numInputs, int numOutputs);
    /** True when the environment variable GRAMOLUX_PREFER_JACK, or else the deployment
        setting "preferJack", is "1". Any thread. */
    static bool prefersJack();
    /** Stores a new shared set-up; its rate and block size become visible to every thread. */
    void setDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    /** The process's preview player, created on first use and kept until this object is
        destroyed. Message thread. */
    AudioPlayer* getPreviewPlayer();
    /** The program's current sample rate (0 without a running device). Any thread. */
    double getSampleRate() const noexcept { return transport->getSampleRate(); }
    /** The program's current block size. Any thread. */
    int getBlockSize() const noexcept { return transport->getBlockSize(); }

    //==============================================================================
    // Plug-in list (message thread).

    juce::Array<juce::PluginDescription> getEffectsList();
    juce::Array<juce::PluginDescription> getInstrumentsList();

    /** The settings file's path: settingsDir / "Gramo Lux.settings". */
    static juce::File getSettingsFile();
    /** appDir / "plugins.xml". */
    static juce::File getPluginListFile();
    /** appDir / "crashLog". */
    static juce::File getCrashLogFile();

    //==============================================================================
    // Shared position record: written by the master play head on the audio thread,
    // read by displays on the message thread through readPositionInfo().

    void writePositionInfo (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
    {
        transport->writePositionInfo (info);
    }
    juce::AudioPlayHead::CurrentPositionInfo readPositionInfo() const noexcept
    {
        return transport->readPositionInfo();
    }

    /** Audio thread: writes a short message (three bytes at most) into the MIDI history
        ring, then into the newest-message word. */
    void addToMidiHistory (const juce::MidiMessage& message) noexcept;
    /** The newest message of the history as one word (its size << 24 | its bytes, first byte
        lowest); 0 while none was stored. Any thread: a reader never sees a half-written
        message, as it may when copying a ring entry. */
    juce::uint32 getNewestMidiWord() const noexcept { return newestMidi.load (std::memory_order_acquire); }
    /** The message of a word from getNewestMidiWord (not 0). */
    static juce::MidiMessage unpackMidiWord (juce::uint32 word);

    //==============================================================================
    juce::ValueTree userData{"userData"};
    juce::ValueTree storeUserData{"CM_userData"};
    bool debugFlag = false;
    /** JUCE's default plug-in formats of this platform (gl::addPlatformPluginFormats). */
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;
    juce::MidiKeyboardState keyboardState;
    /** The last 20 MIDI messages of the main processor (audio thread writes). */
    juce::Array<juce::MidiMessage> midiHistory;
    std::atomic<int> midiHistoryIndex{0};
    /** Some sample player is soloed: players whose own "Solo" is off add nothing to the mix.
        Any thread. */
    std::atomic<bool> soloActive{false};
    std::unique_ptr<gl::SettingsFile> settings;
    /** The main processor's play head (not owned). */
    juce::AudioPlayHead* playHead = nullptr;
    /** The shared audio set-up; write it through setDeviceSetup. */
    juce::AudioDeviceManager::AudioDeviceSetup deviceSetup;
    /** The device rate, block size and position record, shared with the DSP blocks. */
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    juce::File directory;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    /** Created by getPreviewPlayer. */
    std::unique_ptr<AudioPlayer> previewPlayer;
    juce::ApplicationCommandManager commandManager;
    /** Made at construction and deleted first at destruction; reach it through
        getAutoUpdater(). */
    std::unique_ptr<AutoUpdater> autoUpdater;

private:
    std::atomic<juce::uint32> newestMidi{0};
    juce::CriticalSection libraryLock;
    std::atomic<LibraryManager*> libraryCreated{nullptr};
    /** Last, so that it is deleted first; the destructor deletes it after the saves. */
    std::unique_ptr<LibraryManager> library;

    void loadUserData();
    void readPluginList();
    void writePluginList();
    void storeDeviceState();
    void moveFormerSettingsFile();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MySharedData)
};
