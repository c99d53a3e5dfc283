/*
 * Builds the toolbar around a processor's component, places everything for the current width and
 * answers the preset buttons. An added component, a shown metronome, the favorites toggle or a
 * child's new size all lead to resized, which runs layOut again while the size it asks for differs
 * from the present one. layOut works inwards from the right edge, then from the left, and fits the
 * preset selector into the room between. The processor is not owned and may be null, so the code
 * tests it before use.
 */
#include "frame/AP_Layout.h"

#include "frame/FrameConstants.h"
#include "frame/MainMenu.h"
#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "frame/TempWindow.h"
#include "globals/ColourIds.h"
#include "globals/UserMessage.h"
#include "presets/PresetSavePanel.h"
#include "style/Style.h"

using namespace gl::colourIds;

namespace
{
constexpr int rowY = 4;
constexpr int rowHeight = 18;
constexpr int quickLaunchHeight = 35;
// The component's top leaves 4 pixels under what is above it: 4 + 18 + 4 = 26 for the row alone,
// and 25 + 35 + 4 = 64 with the quick-launch row placed at y 25.
constexpr int uiTopPlain = 26;
constexpr int uiTopWithFavorites = 64;

StyleSheet* styleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

/** A copy of the icon for a button image; null when there is no style sheet. */
std::unique_ptr<juce::Drawable> iconCopy (juce::DrawablePath StyleSheet::*icon)
{
    if (auto* sheet = styleSheet())
        return (sheet->*icon).createCopy();
    return {};
}

void setIcon (juce::DrawableButton& button, juce::DrawablePath StyleSheet::*icon)
{
    auto normal = iconCopy (icon);
    auto on = iconCopy (icon);
    // The button makes its own copies of the drawables, so both locals can be released on return.
    button.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
}

std::unique_ptr<juce::Drawable> starImage()
{
    juce::Path star;
    star.addStar ({9.0f, 9.0f}, 5, 3.5f, 9.0f);
    auto image = std::make_unique<juce::DrawablePath>();
    image->setPath (star);
    image->setFill (juce::Colours::yellow);
    image->setStrokeFill (juce::Colours::transparentBlack);
    image->setStrokeThickness (2.0f);
    return image;
}
} // namespace

AP_Layout::AP_Layout (juce::Component* ui, juce::AudioPluginInstance* p)
    : processorUI (ui), quickLaunch (dynamic_cast<InternalPlugin*> (p)), processor (p)
{
    auto* internal = internalProcessor();
    if (processor != nullptr)
    {
        busyOverlay = std::make_unique<NotificationScreen> (internal);
        // Keeps the overlay above the children added after it; letting clicks through keeps the
        // toolbar under it usable.
        busyOverlay->setAlwaysOnTop (true);
        busyOverlay->setInterceptsMouseClicks (false, false);
        busyOverlay->setSize (10, 10);
        addChildComponent (*busyOverlay);
        busyOverlay->toFront (false);
    }

    // Other processors leave both switches null, which layOut checks for.
    if (internal != nullptr)
    {
        powerSwitch = std::make_unique<BW_Button> (&internal->enabledParam);
        liveSwitch = std::make_unique<BW_Button> (&internal->liveParam);
        addAndMakeVisible (*powerSwitch);
        addAndMakeVisible (*liveSwitch);
    }

    cpuMeter = std::make_unique<CPU_Monitor> (internal);
    addAndMakeVisible (*cpuMeter);
    addChildComponent (metronome);
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, gl::frame::tooltipDelayMs);
    if (internal != nullptr)
        automationPanel.linkToAP (internal);

    auto star = starImage();
    favoritesButton.setImages (star.get());
    favoritesButton.setClickingTogglesState (true);
    favoritesButton.onClick = [this] { resized(); };
    addAndMakeVisible (favoritesButton);
    addChildComponent (quickLaunch);

    setRepaintsOnMouseActivity (true);
    setOpaque (true);

    if (processorUI != nullptr)
        addAndMakeVisible (*processorUI);

    // This and cpuMeter are used unchecked in layOut, so both must exist before the first size
    // change below calls it.
    presetSelector = std::make_unique<PresetsComboBox> (processor);
    addAndMakeVisible (*presetSelector);

    for (auto* b : {&nextButton, &previousButton})
    {
        addAndMakeVisible (*b);
        b->addListener (this);
        b->setColour (lightColourId, juce::Colours::transparentBlack);
        b->setToggleState (true, juce::dontSendNotification);
    }
    nextButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    nextButton.setTooltip ("Next Preset");
    previousButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    previousButton.setTooltip ("Previous Preset");

    addAndMakeVisible (saveButton);
    saveButton.addListener (this);
    setIcon (saveButton, &StyleSheet::downloadIcon);
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    saveButton.setTooltip ("Save preset");
    saveButton.setColour (lightColourId, juce::Colours::transparentBlack);
    saveButton.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (menuButton);
    menuButton.addListener (this);
    setIcon (menuButton, &StyleSheet::menuIcon);
    menuButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    menuButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::gold.withAlpha (0.0f));
    menuButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::gold.withAlpha (0.0f));
    menuButton.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (browseButton);
    browseButton.addListener (this);
    setIcon (browseButton, &StyleSheet::folderIcon);
    browseButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    browseButton.setTooltip ("Browse presets");
    browseButton.setColour (lightColourId, juce::Colours::transparentBlack);
    browseButton.setToggleState (true, juce::dontSendNotification);

    debugTag.setName ("DEBUG");
    debugTag.addListener (this);
    debugTag.setColour (juce::TextButton::buttonColourId, juce::Colours::orange);
    debugTag.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);

    if (processor != nullptr)
        processor->addListener (this);

    if (processorUI != nullptr)
        setSize (processorUI->getWidth(), processorUI->getHeight());
    // Needed when there is no processor component or setSize changed nothing, since then no resize
    // callback ran.
    resized();
}

AP_Layout::~AP_Layout()
{
    // The window shows automationPanel, a member, so it has to go before the members do; if it was
    // closed already, the safe pointer is null and delete does nothing.
    delete automationWindow.getComponent();
    if (processor != nullptr)
        processor->removeListener (this);
}

InternalPlugin* AP_Layout::internalProcessor() const noexcept
{
    return dynamic_cast<InternalPlugin*> (processor);
}

bool AP_Layout::showsSwitches() const
{
    if (processor == nullptr)
        return false;
    if (processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        return false;
    juce::PluginDescription description;
    processor->fillInPluginDescription (description);
    return !description.isInstrument;
}

int AP_Layout::previousProgram (int current, int count) noexcept
{
    count = juce::jmax (1, count);
    // The second modulo lifts a negative remainder: program 0 of 8 goes to 7, and -10 goes to -3,
    // then to 5.
    return ((current + count - 1) % count + count) % count;
}

int AP_Layout::nextProgram (int current, int count, const std::function<juce::String (int)>& nameOf)
{
    count = juce::jmax (1, count);
    int next = ((current + 1) % count + count) % count;
    // From program 2 of 8 the result is 3, or 4 when 3 bears the same name; names are compared
    // once, so one duplicate at most is stepped over.
    if (nameOf (current).equalsIgnoreCase (nameOf (next)))
        ++next;
    return next;
}

void AP_Layout::openAutomationWindow()
{
    delete automationWindow.getComponent();
    automationWindow = new TempWindow (automationPanel);
}

void AP_Layout::addComponentToToolbar (juce::Component* component)
{
    if (component == nullptr)
        return;
    // Held by safe pointer, so a component deleted by its owner turns null and layOut drops it.
    toolbarComponents.add (component);
    addAndMakeVisible (component);
    resized();
}

void AP_Layout::showMetronome()
{
    metronome.setVisible (true);
    resized();
}

// A later layout reads back the width set by an earlier one, so results must map to themselves:
// 120 gives 80 and stays 80, 4 gives 5 and stays 5.
int AP_Layout::placedToolbarWidth (int width) noexcept
{
    const int capped = juce::jmin (80, width);
    return capped < 6 ? 5 : capped;
}

int AP_Layout::toolbarAdvance (int placed) noexcept
{
    // A placed width of 5 leaves a gap of 5 before the next component, while those of 11 or more
    // sit edge to edge.
    return placed < 11 ? 10 : placed;
}

int AP_Layout::presetSelectorWidth (int room) noexcept
{
    return juce::jlimit (minimumSelectorWidth, fullSelectorWidth, room);
}

void AP_Layout::resized()
{
    // The children's moves and the bar's own size changes call back in here: one layout runs at
    // a time, again after the bar took its wanted size.
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    // setSize cannot start a nested layout while the guard is set, so the loop lays out again for
    // the new size; three passes are the limit even if the wanted size kept changing.
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto wanted = layOut();
        if (!wanted.has_value() || (wanted->x == getWidth() && wanted->y == getHeight()))
            return;
        setSize (wanted->x, wanted->y);
    }
}

std::optional<juce::Point<int>> AP_Layout::layOut()
{
    const int w = getWidth();

    menuButton.setVisible (true);
    menuButton.setBounds (w - 22, rowY, 18, rowHeight);
    menuButton.toFront (false);

    // Placed from the right edge inwards: at width 600 the menu button starts at 578 and the meter
    // at 524, which becomes the anchor for what comes next.
    cpuMeter->setBounds (menuButton.getX() - 54, rowY, 50, rowHeight);
    int anchor = cpuMeter->getX();

    if (metronome.isVisible())
    {
        metronome.setBounds (anchor - 134, rowY, 130, rowHeight);
        anchor = metronome.getX();
    }

    if (sharedData->debugFlag)
    {
        addAndMakeVisible (debugTag);
        debugTag.setBounds (anchor - 35, rowY, 35, rowHeight);
    }
    const int rightEnd = sharedData->debugFlag ? debugTag.getX() : anchor;

    int x = 4;
    if (showsSwitches() && powerSwitch != nullptr && liveSwitch != nullptr)
    {
        powerSwitch->setBounds (4, rowY, 18, rowHeight);
        liveSwitch->setBounds (22, rowY, 18, rowHeight);
        x = 44;
    }
    else
    {
        // Empty bounds take the switches off the row, and x stays 4 so that the preset controls
        // move into their place.
        for (auto* s : {powerSwitch.get(), liveSwitch.get()})
            if (s != nullptr)
                s->setBounds (0, 0, 0, 0);
    }

    // The preset selector gives up width before the row's widgets would overlap; the bar
    // grows when even its narrowest selector leaves too little room.
    toolbarComponents.removeIf ([] (const auto& c) { return c == nullptr; });
    int componentsWidth = 0;
    for (auto& c : toolbarComponents)
        componentsWidth += toolbarAdvance (placedToolbarWidth (c->getWidth()));
    // Previous and next, a gap of 4, then save, browse and favorites make 94; the selector is left
    // out because its width is still to be found.
    const int presetControlsWidth = 18 + 18 + 4 + 3 * 18;
    const int fixedLeft = x + presetControlsWidth + (toolbarComponents.isEmpty() ? 0 : 7 + componentsWidth);
    // With switches but no added components, metronome or debug tag, fixedLeft is 44 + 94 = 138;
    // at width 600 the room is 524 - 4 - 138 = 382 and the selector gets its full 100.
    const int room = rightEnd - 4 - fixedLeft;
    const int selectorWidth = presetSelectorWidth (room);
    // w - rightEnd is the width of the right-hand group, so the minimum does not depend on w and a
    // further pass asks for the same: 76 + 4 + 138 + 40 = 258 in that example.
    const int rowMinimum =
        presetSelector->isVisible() ? (w - rightEnd) + 4 + fixedLeft + minimumSelectorWidth : 0;

    if (presetSelector->isVisible())
    {
        previousButton.setBounds (x, rowY, 18, rowHeight);
        presetSelector->setBounds (previousButton.getRight(), rowY, selectorWidth, rowHeight);
        nextButton.setBounds (presetSelector->getRight(), rowY, 18, rowHeight);
        saveButton.setVisible (true);
        saveButton.setBounds (nextButton.getRight() + 4, rowY, 18, rowHeight);
        browseButton.setBounds (saveButton.getRight(), rowY, 18, rowHeight);
        favoritesButton.setBounds (browseButton.getRight(), rowY, 18, rowHeight);
    }

    // 25 is the favorites button's 18 plus a gap of 7, the same 7 that fixedLeft counts, so the
    // two must change together.
    int next = browseButton.getRight() + 25;
    for (auto& c : toolbarComponents)
    {
        c->setVisible (true);
        const int placed = placedToolbarWidth (c->getWidth());
        c->setBounds (next, 5, placed, rowHeight);
        next += toolbarAdvance (placed);
    }

    const bool favorites = favoritesButton.getToggleState();
    quickLaunch.setVisible (favorites);
    if (favorites)
        quickLaunch.setBounds (4, 25, w - 8, quickLaunchHeight);

    if (processorUI == nullptr)
        return std::nullopt;
    processorUI->setTopLeftPosition (4, favorites ? uiTopWithFavorites : uiTopPlain);
    // A 600 x 400 component asks for 608 x 430, or 608 x 468 with the quick-launch row, unless the
    // row's minimum is wider.
    return juce::Point<int> (juce::jmax (processorUI->getWidth() + 8, rowMinimum),
                             processorUI->getBottom() + 4);
}

void AP_Layout::childBoundsChanged (juce::Component*)
{
    resized();
}

// The colours passed here are those paintBackground reads; a further colour used there has to join
// this list, or a change to it would not renew the layer.
void AP_Layout::paint (juce::Graphics& g)
{
    // The full-size gradient dominates a repaint of the whole editor: it is kept in a layer.
    background.draw (g, getWidth(), getHeight(),
                     {findColour (baseColourId).getARGB(), findColour (surfaceColourId).getARGB(),
                      findColour (accentColourId).getARGB()},
                     [this] (juce::Graphics& layer) { paintBackground (layer); });
}

void AP_Layout::paintBackground (juce::Graphics& g) const
{
    const float w = (float)getWidth();
    // A width of 700 turns the hue by 0.05 of the full circle, so wider bars shift more from left
    // to right.
    const float h = w / 14000.0f;
    g.fillAll (findColour (baseColourId));
    const auto surface = findColour (surfaceColourId);
    g.setGradientFill (juce::ColourGradient (
        surface, 0.0f, 0.0f, surface.withMultipliedBrightness (0.75f).withRotatedHue (h), w, 0.0f, false));
    g.fillAll();
    const auto accent = findColour (accentColourId).withMultipliedBrightness (0.75f);
    g.setGradientFill (juce::ColourGradient (accent, 0.0f, 0.0f, accent.withRotatedHue (h), w, 0.0f, false));
    g.drawRect (getLocalBounds(), 1);
}

void AP_Layout::buttonClicked (juce::Button* button)
{
    // Handled before the processor test, so the menu opens without a processor too.
    if (button == &menuButton)
    {
        showMainMenu (*this);
        return;
    }
    if (processor == nullptr)
        return;
    const int count = juce::jmax (1, processor->getNumPrograms());
    const int current = processor->getCurrentProgram();

    if (button == &previousButton)
    {
        processor->setCurrentProgram (previousProgram (current, count));
    }
    else if (button == &nextButton)
    {
        processor->setCurrentProgram (
            nextProgram (current, count, [this] (int i) { return processor->getProgramName (i); }));
    }
    else if (button == &saveButton)
    {
        if (auto* internal = internalProcessor())
            new Screen (new SettingsWindow ("Save Preset", new PresetSavePanel (internal)), {});
        resized();
    }
    else if (button == &browseButton)
    {
        if (auto* internal = internalProcessor(); internal != nullptr && browseOpener())
            browseOpener() (*internal);
        else
            gl::showMessage ("The preset browser is not available yet.");
    }
}

// One opener serves every toolbar; it is returned by reference so that an installer can assign it.
std::function<void (InternalPlugin&)>& AP_Layout::browseOpener()
{
    static std::function<void (InternalPlugin&)> opener;
    return opener;
}
