#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"
#include "effects/DynamicsCurveGraph.h"
#include "effects/VaultsongProcessor.h"
#include "online/API_Adaptor.h"
#include "ui/BW_Slider.h"
#include "ui/ImageBox.h"
#include "ui/LevelMeters.h"
#include "style/ColorShiftingComponent.h"

#include <functional>
#include <memory>

/** The convolution reverb's editor, 920 x 460 when made: the picture of the loaded space
    fills it; the controls toggle shows the parameter panel with the output meter, the browser
    toggle the store browser (when the store pages installed one) with the import button above
    it. An alert covers the editor while the feedback guard is tripped; a click on it releases
    the guard. Staff with the debug view also see the thumbnail button, the compressor's curve
    and the equaliser's editor.

    Message thread only; the processor outlives the editor. Uploads run on a background
    worker that never touches the editor and report through the user-message hook. */
class VaultsongUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    static constexpr int defaultWidth = 920, defaultHeight = 460;
    /** The feedback alert's polling period, ms. */
    static constexpr int alertPeriodMs = 333;
    /** The thumbnail's repaint period, ms. */
    static constexpr int thumbnailRepaintMs = 40;
    /** The largest picture sent as a store thumbnail, bytes. */
    static constexpr juce::int64 maximumThumbnailBytes = 20000000;

    /** Builds the browser shown for a processor; empty until the store pages install one.
        Message thread. */
    using BrowserFactory = std::function<std::unique_ptr<juce::Component> (InternalPlugin*)>;
    static BrowserFactory& browserFactory();

    /** The panel of one slider per processor parameter (the last one is never placed). */
    class ParamPanel : public juce::Component
    {
    public:
        explicit ParamPanel (VaultsongProcessor* processor);
        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::OwnedArray<BW_Slider> sliders;

    private:
        VaultsongProcessor* processor;
    };

    /** Covers the editor while the feedback guard is tripped; a click clears the guard. */
    class FeedbackAlert : public juce::Component, public juce::Timer
    {
    public:
        explicit FeedbackAlert (VaultsongProcessor* processor);
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
        void timerCallback() override;

    private:
        VaultsongProcessor* processor;
    };

    explicit VaultsongUI (VaultsongProcessor* processor);
    ~VaultsongUI() override;

    /** Asks for the clip information of the preset's "cratemart_asset_id" (0 when absent)
        through the editor's own client; the thumbnail follows the answer. */
    void refreshUI();
    /** Shows the newest clip answer's "thumb_link" picture (its local copy when one exists),
        else the media folder's picture named after the preset, else nothing. */
    void applyClipInfo();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    /** The processor's change messages refresh the thumbnail; the client's apply its answer. */
    void changeListenerCallback (juce::ChangeBroadcaster* b) override;

    /** The import dialog's completion: loads chosen as the impulse response and turns the
        current preset into an unsaved one named after it; staff also save and upload it. */
    void importImpulseResponse (const juce::File& chosen);
    /** The image dialog's completion: shows chosen and, for a preset of a store asset, sends
        it as the asset's thumbnail. */
    void addSpaceImage (const juce::File& chosen);

    /** True when the image button and the staff panels show. */
    bool showsStaffTools();

    /** Extensions the import accepts (contained in the file's, ignoring case). */
    static bool isImpulseResponseExtension (const juce::String& extension);
    /** Extensions the image dialog accepts. */
    static bool isImageExtension (const juce::String& extension);

    VaultsongProcessor* processor;
    juce::DrawableButton loadButton{"load", juce::DrawableButton::ImageOnButtonBackground};
    juce::DrawableButton imageButton{"art", juce::DrawableButton::ImageOnButtonBackground};
    AudioLevelIndicator meter;
    juce::DrawableButton controlsToggle{"controls", juce::DrawableButton::ImageOnButtonBackground};
    juce::DrawableButton browserToggle{"controls", juce::DrawableButton::ImageOnButtonBackground};
    ImageBox thumbnail;
    API_Adaptor webClient;
    std::unique_ptr<juce::Component> browser;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<DynamicsCurveGraph> compressorGraph;
    std::unique_ptr<juce::Component> equaliserEditor;
    FeedbackAlert feedbackAlert;
    ParamPanel paramPanel;
    juce::GlowEffect glow;
    std::unique_ptr<juce::FileChooser> fileDialog;

private:
    /** Puts picture into the thumbnail directly. */
    void showPicture (const juce::Image& picture);
    void openDialog (const juce::String& title, const juce::String& patterns, int dialogFlags,
                     std::function<void (const juce::File&)> completion);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VaultsongUI)
};
