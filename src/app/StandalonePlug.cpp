#include "app/shared/QuitSignals.h"
#include "app/shared/SharedData.h"
#include "ui/style/DisplayCheck.h"

#include <cstdio>

/** The application shell: owns the shared state, opens the audio device and shows the
    main window. The main processor and its editor are not part of it yet. */
class BW_PluginStandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return MySharedData::getApplicationName(); }
    const juce::String getApplicationVersion() override { return "7.28"; }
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

        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
        sharedData->initAudioDevice (2, 2);
        window = std::make_unique<MainWindow> (*sharedData);
    }

    void shutdown() override
    {
        window.reset();
        quitSignals.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    /** Shows the product title and the state of the audio device. */
    class TitleView : public juce::Component
    {
    public:
        explicit TitleView (MySharedData& s) : shared (s) { setSize (640, 360); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (40.0f, juce::Font::bold));
            auto area = getLocalBounds();
            g.drawFittedText (MySharedData::getCurrentProductName(), area.removeFromTop (getHeight() * 2 / 3),
                              juce::Justification::centred, 1);
            g.setFont (16.0f);
            const auto rate = shared.getSampleRate();
            g.drawFittedText (rate > 0 ? juce::String (rate, 0) + " Hz, " +
                                             juce::String (shared.getBlockSize()) + " samples"
                                       : juce::String ("No audio device"),
                              area, juce::Justification::centredTop, 1);
        }

    private:
        MySharedData& shared;
    };

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (MySharedData& shared)
            : DocumentWindow (MySharedData::getCurrentProductName(), juce::Colours::black, allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new TitleView (shared), true);
            setResizable (true, false);
            setResizeLimits (500, 200, 10000, 10000);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
    };

    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<MainWindow> window;
    /** SIGINT and SIGTERM quit through systemRequestedQuit (message thread). */
    std::unique_ptr<QuitSignals> quitSignals;
};

START_JUCE_APPLICATION (BW_PluginStandaloneApp)
