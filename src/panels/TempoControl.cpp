/*
 * Builds and runs the panel that sets a sample player's tempo, pitch, speed and synced length and
 * starts a render into a new buffer. Sliders and sync buttons are built on parameters looked up by
 * index, while the two boxes write theirs through chooseLength and chooseKey. The apply button
 * starts the render and a timer; each tick repaints, and paintOverChildren lays a progress bar
 * over the panel while the render thread runs. The first tick that finds no running thread enables
 * the button and ends the timer. The player may be null, and the code here checks for that.
 */
#include "panels/TempoControl.h"

#include "globals/ColourIds.h"
#include "sampler/SamplePlayer.h"
#include "style/Style.h"

namespace
{
/** The loop lengths offered, in measures; each is its item's id. */
constexpr int measureChoices[] = {1, 2, 3, 4, 6, 8, 12, 16};
// Keys run from -12 to +12, so the key box holds 25 items.
constexpr int maxKeyOffset = 12;
// sliderHeightLoss is the 22 above a slider plus a 20 pixel caption gap and a 20 pixel box below
// it; change it together with them.
constexpr int rowHeight = 20, sliderTop = 22, sliderHeightLoss = 62, captionHeight = 15;
constexpr float captionFontHeight = 13.0f;
// 178 of 255, so the controls still show faintly through the overlay.
constexpr juce::uint8 overlayAlpha = 0xb2;
} // namespace

// renderJob is taken from the player once, here, and is null without a player; painting and the
// timer check for that.
SyncControl::SyncControl (SamplePlayer* p)
    : player (p), renderJob (p != nullptr ? p->renderer.get() : nullptr), parameters (p)
{
    tempoSlider = std::make_unique<BW_Slider> (&parameters[SamplePlayer::tempoIndex]);
    pitchSlider = std::make_unique<BW_Slider> (&parameters[SamplePlayer::pitchIndex]);
    speedSlider = std::make_unique<BW_Slider> (&parameters[SamplePlayer::speedIndex]);
    resyncButton = std::make_unique<BW_Button> (&parameters[SamplePlayer::resyncIndex]);
    syncPositionButton = std::make_unique<BW_Button> (&parameters[SamplePlayer::syncPositionIndex]);
    syncLockButton = std::make_unique<BW_Button> (&parameters[SamplePlayer::syncLockIndex]);
    setName ("Tempo & Key");

    addAndMakeVisible (*speedSlider);
    speedSlider->setName ("Freq");
    speedSlider->showLabels();
    addAndMakeVisible (*pitchSlider);
    // find may give null, so a default is set only on a parameter that is there: 0 for pitch, 1
    // for tempo.
    if (auto* pitch = parameters.find (SamplePlayer::pitchIndex))
        PanelParameters::setDefaultToValue (*pitch, 0.0f);
    pitchSlider->setName ("Pitch");
    pitchSlider->showLabels();
    addAndMakeVisible (*tempoSlider);
    if (auto* tempo = parameters.find (SamplePlayer::tempoIndex))
        PanelParameters::setDefaultToValue (*tempo, 1.0f);

    // Reads a parameter's value as text, or gives an empty text when the parameter is missing.
    const auto valueText = [this] (int index)
    {
        const auto* param = parameters.find (index);
        return param != nullptr ? juce::String (param->getPlainValue()) : juce::String();
    };
    addAndMakeVisible (lengthBox);
    for (int measures : measureChoices)
        lengthBox.addItem (juce::String (measures), measures);
    lengthBox.addListener (this);
    lengthBox.setTextWhenNothingSelected (valueText (SamplePlayer::syncedLengthIndex));
    // Id 0 means no selection, so the box shows the value text set above until an item is picked.
    lengthBox.setSelectedId (0, juce::dontSendNotification);

    addAndMakeVisible (keyBox);
    // Highest key first; 3 reads " +3" and -3 reads " -3". No offset may map to id 0, which a
    // ComboBox keeps for no selection.
    for (int offset = maxKeyOffset; offset >= -maxKeyOffset; --offset)
        keyBox.addItem ((offset > 0 ? " +" : " ") + juce::String (offset), keyItemId (offset));
    keyBox.addListener (this);
    keyBox.setTextWhenNothingSelected (valueText (SamplePlayer::pitchIndex));
    keyBox.setSelectedId (0, juce::dontSendNotification);

    addAndMakeVisible (applyButton);
    applyButton.addListener (this);
    applyButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addAndMakeVisible (*resyncButton);
    // Edge flag 2 joins on the right, 1 on the left and 3 on both, so resync and lock look like
    // one bar.
    resyncButton->setConnectedEdges (2);
    resyncButton->setTooltip ("Resync to master");
    addAndMakeVisible (*syncLockButton);
    syncLockButton->setConnectedEdges (1);
    syncLockButton->setTooltip ("Always sync to master");
    // Under a look-and-feel of another class the cast gives null and the icon is skipped.
    if (auto* style = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        syncLockButton->setIcon (style->lockIcon);
    addAndMakeVisible (*syncPositionButton);
    syncPositionButton->setConnectedEdges (3);

    refreshTempoEnablement();
    // Comes last because setSize calls resized, which dereferences the sliders and buttons made
    // above.
    setSize (initialWidth, initialHeight);
}

SyncControl::~SyncControl()
{
    stopTimer();
    applyButton.removeListener (this);
    lengthBox.removeListener (this);
    keyBox.removeListener (this);
    // These controls were built on entries of parameters, so they are destroyed by hand before
    // that member goes.
    resyncButton.reset();
    syncPositionButton.reset();
    syncLockButton.reset();
    speedSlider.reset();
    pitchSlider.reset();
    tempoSlider.reset();
}

juce::String SyncControl::getTooltip()
{
    return "Speed & Pitch \nChange the tempo and pitch properties of the object here. You can also sync to "
           "master tempo and key";
}

void SyncControl::refreshTempoEnablement()
{
    const auto* lock = parameters.find (SamplePlayer::syncLockIndex);
    // The tempo can be set by hand only while the sync lock is off; without a lock parameter the
    // slider stays enabled.
    tempoSlider->setEnabled (lock == nullptr || lock->getPlainValue() == 0.0f);
}

void SyncControl::valueChanged (juce::Value&)
{
    // Components may be changed only on the message thread or under this lock. On the message
    // thread itself it is granted at once.
    const juce::MessageManagerLock lock;
    refreshTempoEnablement();
}

//==============================================================================
void SyncControl::resized()
{
    const int w = getWidth(), h = getHeight();
    // Seven and three tenths of the half width, in whole numbers so that 0.7 x 90 gives 63.
    const int half = w / 2;
    // With w = 180, half is 90: resync spans 0 to 63, lock 63 to 90 and apply 90 to 180.
    resyncButton->setBounds (0, 0, 7 * half / 10, rowHeight);
    syncLockButton->setBounds (resyncButton->getRight(), 0, 3 * half / 10, rowHeight);
    applyButton.setBounds (w / 2, 0, w / 2, rowHeight);

    // With h = 200 the sliders are 138 high and end at 160, and the boxes fill 180 to 200. Below h
    // = 62 the height is held at 0.
    const int t = w / 3, sliderHeight = juce::jmax (0, h - sliderHeightLoss);
    tempoSlider->setBounds (0, sliderTop, t, sliderHeight);
    lengthBox.setBounds (0, tempoSlider->getBottom() + rowHeight, t, rowHeight);
    pitchSlider->setBounds (t, sliderTop, t, sliderHeight);
    keyBox.setBounds (t, pitchSlider->getBottom() + rowHeight, t, rowHeight);
    speedSlider->setBounds (2 * t, sliderTop, t, sliderHeight);

    // Lies over resync and lock and was added after them, so it would cover both if visible; each
    // layout hides it again.
    syncPositionButton->setBounds (0, 0, w / 2, rowHeight);
    syncPositionButton->setVisible (false);
    repaint();
}

void SyncControl::paint (juce::Graphics& g)
{
    refreshColors();
    g.setFont (juce::Font (captionFontHeight, juce::Font::italic));
    g.setColour (findColour (gl::colourIds::lightColourId));
    for (auto [box, caption] : {std::pair<juce::ComboBox*, const char*> (&lengthBox, "measures"),
                                std::pair<juce::ComboBox*, const char*> (&keyBox, "key")})
        g.drawText (caption, box->getX(), box->getY() - captionHeight, box->getWidth(), captionHeight,
                    juce::Justification::centred, true);
}

void SyncControl::paintOverChildren (juce::Graphics& g)
{
    // Runs after the children have painted, so the overlay lies on top of the controls.
    if (renderJob != nullptr && renderJob->isThreadRunning())
        paintRenderOverlay (g, renderJob->progress.load());
}

void SyncControl::paintRenderOverlay (juce::Graphics& g, float progress)
{
    const int w = getWidth(), h = getHeight();
    // jlimit would let a NaN through, so progress that is not finite counts as 0.
    const float done = std::isfinite (progress) ? juce::jlimit (0.0f, 1.0f, progress) : 0.0f;
    g.fillAll (juce::Colours::black.withAlpha (overlayAlpha));
    g.setColour (findColour (gl::colourIds::textColourId));
    g.drawText ("Rendering ", 0, h / 2 - 30, w, 30, juce::Justification::centred, true);
    g.drawRoundedRectangle (20.0f, (float)(h / 2), (float)(w - 40), 20.0f, 5.0f, 2.0f);
    // The fill sits 2 pixels inside the frame. With w = 180 and progress 0.5 the frame is 140 wide
    // and the fill 136 x 0.5 = 68.
    g.fillRoundedRectangle (22.0f, (float)(h / 2 + 2), (float)(w - 44) * done, 16.0f, 5.0f);
}

//==============================================================================
void SyncControl::buttonClicked (juce::Button* button)
{
    if (button != &applyButton)
        return;
    if (player != nullptr)
        player->renderToNewBuffer();
    // Starts without a player too; the first tick then finds no job and stops the timer.
    startTimer (renderWatchMs);
}

void SyncControl::timerCallback()
{
    if (renderJob != nullptr && renderJob->isThreadRunning())
    {
        applyButton.setEnabled (false);
        repaint();
        return;
    }
    // With the thread stopped, this last repaint takes the overlay away.
    repaint();
    applyButton.setEnabled (true);
    stopTimer();
}

void SyncControl::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &lengthBox)
        chooseLength();
    else if (box == &keyBox)
        chooseKey();
}

void SyncControl::chooseLength()
{
    const int measures = lengthBox.getSelectedId();
    // Nothing is written when no item is selected or the player has no play head.
    if (player == nullptr || measures == 0 || player->getPlayHead() == nullptr)
        return;
    // The item id is the length itself, so "8" writes 8.0, before any resync is requested.
    if (auto* length = parameters.find (SamplePlayer::syncedLengthIndex))
        length->setPlainValue ((float)measures);
    const auto* lock = parameters.find (SamplePlayer::syncLockIndex);
    // While the player loads or saves, the new length is kept but no resync is requested.
    if (lock != nullptr && lock->getPlainValue() != 0.0f && !player->isLoading() && !player->isSaving())
        player->requestResync();
}

void SyncControl::chooseKey()
{
    const int id = keyBox.getSelectedId();
    if (player == nullptr || id == 0)
        return;
    auto& key = player->shifter.keyParam;
    // Turns the item id back into its offset: id keyIdOffset + 3 writes 3.
    key.setPlainValue ((float)(id - keyIdOffset));
    // Pitch gets the value read back from the key parameter, so it follows what that parameter
    // actually holds.
    if (auto* pitch = parameters.find (SamplePlayer::pitchIndex))
        pitch->setPlainValue (key.getPlainValue());
}
