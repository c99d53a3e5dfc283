/*
 * Builds the transport panel of a sample player and paints its small state controls. The four
 * transport buttons are bound to the player's parameters for their presses, but take their
 * appearance from the player's state, which look reads afresh at every paint. Change messages of
 * the player repaint the mode toggle and lay the panel out again. The toggle and the transport
 * buttons hold weak references and cope with a deleted player, whereas the panel keeps a plain
 * pointer, so the player has to outlive the panel.
 */
#include "panels/SamplePlayerUI.h"

#include "sampler/SamplePlayer.h"
#include "style/Style.h"

namespace
{
StyleSheet* styleSheet()
{
    // Null when the default look and feel is of another class; the mode toggle then draws no
    // glyph.
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

/** Draws a copy of icon stretched into area with full opacity. */
void drawIconCopy (juce::Graphics& g, const juce::DrawablePath& icon, juce::Rectangle<float> area)
{
    if (auto copy = icon.createCopy())
        copy->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace

//==============================================================================
PlayModeToggle::PlayModeToggle (SamplePlayer* p) : player (p)
{
    if (player != nullptr)
        player->addChangeListener (this);
}

PlayModeToggle::~PlayModeToggle()
{
    // The weak reference reads null once the player is deleted, and then there is no listener list
    // left to leave.
    if (player != nullptr)
        player->removeChangeListener (this);
}

void PlayModeToggle::mouseDown (const juce::MouseEvent&)
{
    if (player != nullptr)
        player->toggleMode();
    // Repaints at once instead of relying on a change message from the player.
    repaint();
}

void PlayModeToggle::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto light = findColour (StyleSheet::lightColourId);
    g.setColour (light);
    g.drawRoundedRectangle (1.0f, 1.0f, (float)(w - 2), (float)(h - 2), 5.0f, 2.0f);
    // Tested after the frame is drawn, so a toggle without a player or style sheet still shows its
    // outline.
    auto* style = styleSheet();
    if (player == nullptr || style == nullptr)
        return;

    const float midY = (float)(h / 2);
    const auto iconArea = juce::Rectangle<int> (5, 5, w - 10, h - 10).toFloat();
    // The mode is read once per paint, so one paint shows one glyph; a value outside the four
    // cases leaves the frame empty.
    switch (player->playMode.load())
    {
    case SamplePlayer::loopMode:
        drawIconCopy (g, style->syncTextIcon, iconArea);
        break;
    case SamplePlayer::sampleMode:
        g.drawArrow (juce::Line<float> (5.0f, midY, (float)(w - 10), midY), 4.0f, 10.0f, 10.0f);
        break;
    case SamplePlayer::drumMode:
    {
        // A bar with a 10-pixel stroke across each end: at a width of 75 it runs from x = 7 to x =
        // 68.
        const float left = 7.0f, right = (float)(w - 7);
        g.drawLine (left, midY, right, midY, 2.0f);
        g.drawLine (left, midY - 5.0f, left, midY + 5.0f, 2.0f);
        g.drawLine (right, midY - 5.0f, right, midY + 5.0f, 2.0f);
        break;
    }
    case SamplePlayer::trackMode:
        drawIconCopy (g, style->listIcon, iconArea);
        break;
    default:
        break;
    }
}

//==============================================================================
TransportStateButton::TransportStateButton (SamplePlayer& p, int parameterIndex)
    : BW_Button (&p.parameter (parameterIndex)), player (&p)
{
    // The base class is bound to the parameter; the button listens to the player as well because
    // its look depends on playback state and not just on that parameter.
    p.addChangeListener (this);
}

TransportStateButton::~TransportStateButton()
{
    if (player != nullptr)
        player->removeChangeListener (this);
}

void TransportStateButton::paint (juce::Graphics& g)
{
    auto* vo = param != nullptr ? param->getParamObject() : nullptr;
    if (player == nullptr || vo == nullptr)
        return;
    const auto state = look (*player.get());
    paintAsButton (g, *this, isMouseOverOrDragging (true), state.lit);
    // The margin is a fifth of the shorter side: a 20 by 20 button gets 4 pixels and an icon of 12
    // by 12.
    const int w = getWidth(), h = getHeight(), m = juce::jmin (w / 5, h / 5);
    if (auto icon = (state.onIcon ? vo->onIcon : vo->icon).createCopy())
        icon->drawWithin (g, juce::Rectangle<int> (m, m, w - 2 * m, h - 2 * m).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);
}

PlayButton::PlayButton (SamplePlayer& p) : TransportStateButton (p, SamplePlayer::playIndex) {}

TransportStateButton::Look PlayButton::look (SamplePlayer& p) const
{
    const bool playing = p.isPlaying();
    return {playing, playing};
}

StopButton::StopButton (SamplePlayer& p) : TransportStateButton (p, SamplePlayer::stopIndex) {}

TransportStateButton::Look StopButton::look (SamplePlayer& p) const
{
    // The exact opposite of PlayButton's test, so for one player state exactly one of the two
    // buttons is lit.
    const bool stopped = !p.isPlaying();
    return {stopped, stopped};
}

RecButton::RecButton (SamplePlayer& p) : TransportStateButton (p, SamplePlayer::recordIndex) {}

TransportStateButton::Look RecButton::look (SamplePlayer& p) const
{
    const bool recording = p.recording.load();
    return {!recording, recording};
}

StackButton::StackButton (SamplePlayer& p) : TransportStateButton (p, SamplePlayer::stackIndex) {}

TransportStateButton::Look StackButton::look (SamplePlayer& p) const
{
    // Both conditions are needed: a player left in the stacking state but not playing shows the
    // lit button with the ordinary icon.
    const bool stacking = p.launchState.load() == SamplePlayer::stackingState && p.isPlaying();
    return {!stacking, stacking};
}

//==============================================================================
SamplePlayerUI::SamplePlayerUI (SamplePlayer* p)
    : player (p), viewer (p), modeToggle (p), launchButton (&p->parameter (SamplePlayer::launchIndex), p)
{
    jassert (player != nullptr);
    modeToggle.setTooltip ("Play mode\nIndicates the current play mode: Track, Sample, Loop or Drum");
    modeToggle.setRepaintsOnMouseActivity (true);
    modeToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setName ("Transport");
    setRepaintsOnMouseActivity (true);

    addAndMakeVisible (viewer);
    addAndMakeVisible (launchButton);
    // The mode is stored in the player's parameter and so outlives the panel. This constructor
    // sets it for launch and stop and leaves the play, record and stack parameters as they are.
    player->parameter (SamplePlayer::launchIndex).midiMode = MidiParam::momentaryMode;
    launchButton.setTooltip ("Launch the current default action on the player");

    stopButton = std::make_unique<StopButton> (*player);
    player->parameter (SamplePlayer::stopIndex).midiMode = MidiParam::momentaryMode;
    stopButton->setTooltip ("Stop");
    playButton = std::make_unique<PlayButton> (*player);
    playButton->setTooltip ("Play");
    recButton = std::make_unique<RecButton> (*player);
    recButton->setTooltip ("Record");
    stackButton = std::make_unique<StackButton> (*player);
    stackButton->setTooltip ("Stack - record new audio layer");
    // The list names the base class because the four pointers have different types, from which no
    // element type could be deduced.
    for (TransportStateButton* button : std::initializer_list<TransportStateButton*>{
             stopButton.get(), playButton.get(), recButton.get(), stackButton.get()})
        addAndMakeVisible (button);

    addAndMakeVisible (modeToggle);
    player->addChangeListener (this);
    // Comes last because it triggers resized, which dereferences all four buttons.
    setSize (initialWidth, initialHeight);
}

SamplePlayerUI::~SamplePlayerUI()
{
    player->removeChangeListener (this);
}

juce::String SamplePlayerUI::getTooltip()
{
    return "Sampler \nthe basic building block of sets, this is a sample player capable of playing "
           "one-shots, "
           "loops and tracks";
}

// Also runs on every change message of the player, so it has to depend on the current size alone
// and give the same result when repeated.
void SamplePlayerUI::resized()
{
    const int w = getWidth(), h = getHeight(), c = 4 * h / 5;
    // At 300 by 180, c is 144: the viewer covers the top 100 pixels and the toggle sits at (225,
    // 134), 75 by 36. Below 100 pixels of width the waveform is hidden.
    if (w > 99)
    {
        viewer.setVisible (true);
        viewer.setBounds (0, 0, w, h / 2 + 10);
        modeToggle.setBounds (3 * w / 4, c - 10, w / 4, h / 5);
    }
    else
        viewer.setVisible (false);

    // The order matters, since each position builds on the one before: launch gives the left edge
    // r, play places stop, and record places stack. At a height of 180 launch is 60 by 60, and the
    // buttons form a 2 by 2 block from (60, 134) to (100, 174).
    launchButton.setBounds (0, 2 * h / 3, h / 3, h / 3);
    const int r = launchButton.getRight();
    constexpr int size = 20;
    playButton->setBounds (r, c - 10, size, size);
    stopButton->setBounds (playButton->getRight(), c - 10, size, size);
    recButton->setBounds (r, c + 10, size, size);
    stackButton->setBounds (recButton->getRight(), c + 10, size, size);
}

void SamplePlayerUI::paint (juce::Graphics& g)
{
    refreshColors();
    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0x99));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    // The caption takes its place from the toggle's bounds and so follows the layout: with the
    // toggle at y = 134 it fills 122 to 134.
    const auto toggle = modeToggle.getBounds();
    g.drawText ("mode", toggle.getX(), toggle.getY() - 12, toggle.getWidth(), 12,
                juce::Justification::centred);
}
