#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/Vocoder.h"
#include "ui/BW_Combobox.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The vocoder's editor: one column per band in use showing its modulator and output levels,
    a knob per vocoder parameter, and per carrier a wave chooser with its "Amp", "Freq" and
    "Warp" knobs. The band columns are made again at every change message of the vocoder.

    Message thread only; it takes no lock (the bands are never deleted while the vocoder lives,
    their levels are atomics). Opens at 400 x 200. */
class VocoderUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    /** A band's column: the modulator level as a grey bar, the output level as a blue one over
        it; repaints every 50 ms. */
    class FreqBandUI : public juce::Component, public juce::Timer
    {
    public:
        static constexpr int refreshMs = 50;

        explicit FreqBandUI (VocoderBand& bandToShow);
        ~FreqBandUI() override;

        void paint (juce::Graphics& g) override;
        void timerCallback() override { repaint(); }

        /** The band shown (not owned). */
        VocoderBand& band;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreqBandUI)
    };

    explicit VocoderUI (Vocoder& vocoderToEdit);
    ~VocoderUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    /** Makes the band columns again; a wave chooser also sets its carrier's wave. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Brings the wave choosers to their carriers' waves and warps, then lays out. */
    void refreshUI();

    /** One per band in use. */
    juce::OwnedArray<FreqBandUI> bandViews;
    Vocoder& vocoder;
    /** One per vocoder parameter, in parameter order. */
    juce::OwnedArray<BW_Slider> paramKnobs;
    /** One per carrier. */
    juce::OwnedArray<WaveformComboBox> waveChoosers;
    /** Bound to each carrier's "Amp", "Freq" and "Warp". */
    juce::OwnedArray<BW_Slider> ampKnobs, freqKnobs, warpKnobs;

private:
    void makeBandViews();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocoderUI)
};
