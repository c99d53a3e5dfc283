#include "frame/AP_Editor.h"
#include "app_main/GramoLuxProcessor.h"
#include "shared/InstanceLock.h"
#include "shared/QuitSignals.h"
#include "shared/SharedData.h"
#include "core/CustomPlayHead.h"
#include "effect_views/EffectViews.h"
#include "globals/ColourIds.h"
#include "globals/globals.h"
#include "library_views/LibraryInstall.h"
#include "panels/PanelFactories.h"
#include "store_ui/StoreInstall.h"
#include "style/DisplayCheck.h"
#include "style/StyleSheetProvider.h"

#include <cstdio>

namespace
{
constexpr int minimumWidth = 500;
constexpr int minimumHeight = 200;
constexpr int titleBarHeight = 15;

/** The folder of the single-instance lock, inside the user's application folder. */
juce::File instanceFolder()
{
    return appDir.getChildFile ("Instance");
}
} // namespace

/** The main window: shows the main processor's editor and quits the application when closed.
    Message thread. */
class BW_Plugin_Standalone_Window : public juce::DocumentWindow
{
public:
    explicit BW_Plugin_Standalone_Window (const juce::String& title)
        : DocumentWindow (title, juce::Colours::black, allButtons)
    {
    }

    /** Releases the shared reference, then deletes the editor. */
    ~BW_Plugin_Standalone_Window() override
    {
        clearContentComponent();
        sharedData.reset();
        editor.reset();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (gl::colourIds::baseColourId));
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

    std::unique_ptr<juce::Component> editor;
    std::optional<juce::SharedResourcePointer<MySharedData>> sharedData{std::in_place};
};

/** The application: checks that it runs alone, builds the shared state, opens the audio device,
    runs the main processor through JUCE's processor player and shows its editor. Everything
    here runs on the message thread. */
class BW_PluginStandaloneApp : public juce::JUCEApplication, public juce::ChangeListener
{
public:
    const juce::String getApplicationName() override { return MySharedData::getApplicationName(); }
    const juce::String getApplicationVersion() override { return "7.28"; }
    /** JUCE's own check hands nothing over on Linux: the instance lock does it. */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // JUCE's windows dereference a missing display: end before building any.
        if (!gl::canOpenDisplay())
        {
            std::fputs ("cannot open the display\n", stderr);
            setApplicationReturnValue (1);
            quit();
            return;
        }

        // Before the shared state exists, so that a second start changes none of its files.
        instanceLock = std::make_unique<InstanceLock> (instanceFolder(), [] { showAnotherInstance(); });
        if (!instanceLock->isHeld())
        {
            instanceLock.reset();
            InstanceLock::notifyHolder (instanceFolder());
            setApplicationReturnValue (0);
            quit();
            return;
        }

        StyleSheetProvider::install();
        // Every internal processor's editor is the frame; the hosts build their panels; the
        // store pages reach the libraries below through their hooks.
        AP_Editor::installAsEditorFactory();
        gl::panels::install();
        gl::effectviews::install();
        gl::store::install();
        gl::library::install();
        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
        sharedData.emplace();
        playHead = std::make_unique<CustomPlayHead>();
        auto& shared = sharedData->get();

        shared.initAudioDevice (2, 2);
        auto& devices = shared.getDeviceManager();
        devices.addChangeListener (this);

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto mainProcessor = std::make_unique<GramoLuxProcessor>();
        mainProcessor->initParams();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        copyDeviceSetup();
        mainProcessor->isMainProcessor = true;
        if (!mainProcessor->settingsLoaded)
        {
            mainProcessor->settingsLoaded = true;
            mainProcessor->loadSettings();
            mainProcessor->sendChangeMessage();
        }
        mainProcessor->setPlayHead (playHead.get());
        processor = std::move (mainProcessor);
        player.setProcessor (processor.get());
        refreshMidi();
        devices.addAudioCallback (&player);

        openWindow();
    }

    void shutdown() override
    {
        if (sharedData.has_value())
        {
            auto& devices = sharedData->get().getDeviceManager();
            devices.removeChangeListener (this);
            // Nothing of the device may reach the player once the processor starts to go.
            devices.removeAudioCallback (&player);
            for (const auto& identifier : midiInputsRegistered)
                devices.removeMidiInputDeviceCallback (identifier, &player);
            midiInputsRegistered.clear();
        }
        if (sharedData.has_value() && processor != nullptr)
            logAudioRun();
        if (auto* attached = player.getCurrentProcessor())
            attached->suspendProcessing (true);
        player.setProcessor (nullptr);
        window.reset();
        processor.reset();
        if (sharedData.has_value())
            sharedData->get().getDeviceManager().closeAudioDevice();

        playHead.reset();
        sharedData.reset();
        quitSignals.reset();
        instanceLock.reset();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->setVisible (false);
        quit();
    }

    /** The device changed: the shared set-up follows it and the player listens to the MIDI
        inputs now enabled. The processor player prepares the processor itself. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (!sharedData.has_value() || source != &sharedData->get().getDeviceManager())
            return;
        copyDeviceSetup();
        refreshMidi();
    }

private:
    static void showAnotherInstance()
    {
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon, "Another Instance Running",
            "There is another instance of " + MySharedData::getCurrentProductName() + " running currently.");
    }

    /** Two lines on stdout: the format the processor ran at and how far the master play head
        advanced, which shows whether audio ran through the main processor; then how often it
        was prepared, and with what. */
    void logAudioRun()
    {
        auto& shared = sharedData->get();
        const auto position = shared.readPositionInfo().timeInSamples;
        const auto block = shared.getBlockSize();
        std::printf ("audio: rate %.0f block %d position %lld blocks %lld\n", shared.getSampleRate(), block,
                     static_cast<long long> (position),
                     block > 0 ? static_cast<long long> (position / block) : 0LL);
        if (const auto* main = dynamic_cast<const GramoLuxProcessor*> (processor.get()))
            std::printf ("audio: prepare count %d, last rate %.0f block %d\n", main->getTimesPrepared(),
                         main->getSampleRate(), main->getBlockSize());
        std::fflush (stdout);
    }

    /** The device's set-up into the shared record, while a device runs. */
    void copyDeviceSetup()
    {
        auto& shared = sharedData->get();
        auto& devices = shared.getDeviceManager();
        if (devices.getCurrentAudioDevice() == nullptr)
            return;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        devices.getAudioDeviceSetup (setup);
        shared.setDeviceSetup (setup);
    }

    /** Registers the player for every listed MIDI input; the device manager delivers only
        those it has enabled and ignores a pair registered before. */
    void refreshMidi()
    {
        auto& devices = sharedData->get().getDeviceManager();
        for (const auto& input : juce::MidiInput::getAvailableDevices())
        {
            devices.addMidiInputDeviceCallback (input.identifier, &player);
            midiInputsRegistered.addIfNotAlreadyThere (input.identifier);
        }
    }

    void openWindow()
    {
        auto mainWindow = std::make_unique<BW_Plugin_Standalone_Window> (processor->getName());
        mainWindow->editor.reset (processor->createEditor());
        auto& editor = *mainWindow->editor;
        if (auto* frame = dynamic_cast<AP_Editor*> (&editor))
            frame->layout.showMetronome();
        mainWindow->setTitleBarHeight (titleBarHeight);
        mainWindow->setResizable (true, false);
        mainWindow->centreWithSize (juce::jmax (editor.getWidth(), minimumWidth),
                                    juce::jmax (editor.getHeight(), minimumHeight));
        const auto background =
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (gl::colourIds::baseColourId);
        mainWindow->setBackgroundColour (background);
        mainWindow->setOpaque (background.isOpaque());
        mainWindow->setWantsKeyboardFocus (true);
        mainWindow->setContentNonOwned (&editor, true);
        editor.resized();
        mainWindow->setVisible (true);
        window = std::move (mainWindow);
    }

    /** Held from the first thing of initialise to the last of shutdown. */
    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<BW_Plugin_Standalone_Window> window;
    juce::AudioProcessorPlayer player{false};
    std::optional<juce::SharedResourcePointer<MySharedData>> sharedData;
    std::unique_ptr<CustomPlayHead> playHead;
    /** SIGINT and SIGTERM quit through systemRequestedQuit (message thread). */
    std::unique_ptr<QuitSignals> quitSignals;
    /** The MIDI inputs the player was registered for, removed again at shut-down. */
    juce::StringArray midiInputsRegistered;
};

START_JUCE_APPLICATION (BW_PluginStandaloneApp)
