/*
 * Shows and controls one effect slot, either a fixed one or the slot at an index of a host's
 * chain. refresh is the centre: it looks up the current slot, binds the button and knob to its
 * parameters and updates the name, and it runs after construction, a slot change, a host message
 * or a choice. A choice travels from the selector to chooseEffect, which grows the chain if
 * needed, loads the plug-in and undoes its changes on failure. A timer notices when the host has
 * been deleted.
 */
#include "effect_views/EffectPanel.h"

#include "shared/PluginWindow.h"
#include "globals/LookAndFeelProvider.h"
#include "globals/UserMessage.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
constexpr int margin = 4, rowHeight = 20, gap = 4, sideWidth = 30;
} // namespace

EffectPanel::EffectPanel (EffectsHost* h, int i) : EffectPanel (h, i, nullptr, true) {}

EffectPanel::EffectPanel (PluginReferencer* s) : EffectPanel (nullptr, 0, s, false) {}

EffectPanel::EffectPanel (EffectsHost* h, int i, PluginReferencer* s, bool follows)
    : host (h), index (i), followsHost (follows), spareEnabled (EffectParams::createEnabledParam()),
      spareMix (EffectParams::createMixParam())
{
    setName ("Effect Panel");
    addAndMakeVisible (selector);
    selector.onChosen = [this] (const juce::PluginDescription& d) { chooseEffect (d); };
    addAndMakeVisible (viewButton);
    viewButton.addListener (this);
    viewButton.setWantsKeyboardFocus (false);
    slot = s;
    if (followsHost)
    {
        if (h != nullptr)
            h->addChangeListener (this);
        // The weak reference turns null without any callback, so the panel has to poll for it.
        startTimer (hostCheckMs);
    }
    // This can call resized before refresh has created the enable button and the knob, which is
    // why resized tests both for null.
    setSize (105, 95);
    refresh();
}

EffectPanel::~EffectPanel()
{
    stopTimer();
    if (auto* h = host.get())
        h->removeChangeListener (this);
    viewButton.removeListener (this);
    // Both widgets point at parameters owned by the slot or the spares. Those members are declared
    // later and so are destroyed first, hence the explicit reset here.
    mixKnob.reset();
    enableButton.reset();
}

PluginReferencer::Ptr EffectPanel::currentSlot() const
{
    if (!followsHost)
        return slot;
    auto* h = host.get();
    return h != nullptr ? h->getSlot (index) : nullptr;
}

void EffectPanel::setSlot (PluginReferencer* s)
{
    if (followsHost)
        return;
    const PluginReferencer::Ptr previous = slot; // alive until the widgets have let go of it
    slot = s;
    refresh();
}

void EffectPanel::bindWidgets (PluginReferencer* s)
{
    auto* enabled = s != nullptr ? &s->getEnabledParam() : spareEnabled.get();
    auto* mix = s != nullptr ? &s->getMixParam() : spareMix.get();
    // A widget is rebuilt only when its parameter is a different object, so repeated refreshes on
    // the same slot keep the existing components.
    if (enableButton == nullptr || enableButton->param != enabled)
    {
        enableButton = std::make_unique<BW_Button> (enabled);
        enableButton->setWantsKeyboardFocus (false);
        // "Enabled" does not fit the button: it shows the power icon, the name as its tooltip.
        if (const auto* power = gl::findIcon (gl::FrameworkIcon::power))
            enableButton->setIcon (*power);
        addAndMakeVisible (*enableButton);
    }
    if (mixKnob == nullptr || mixKnob->param != mix)
    {
        mixKnob = std::make_unique<BW_Slider> (mix);
        mixKnob->setWantsKeyboardFocus (false);
        addAndMakeVisible (*mixKnob);
    }
    enableButton->setEnabled (s != nullptr);
    mixKnob->setEnabled (s != nullptr);
}

void EffectPanel::refresh()
{
    if (!isLive())
    {
        // This runs once. A deleted host cannot come back, so blank stays set and later refreshes
        // return without touching the widgets.
        if (!blank)
        {
            blank = true;
            // The widgets go before the slot whose parameters they show.
            mixKnob.reset();
            enableButton.reset();
            slot = nullptr;
            for (auto* child : getChildren())
                child->setVisible (false);
            repaint();
        }
        return;
    }

    const PluginReferencer::Ptr previous = slot; // alive until the widgets have let go of it
    slot = currentSlot();
    bindWidgets (slot.get());
    auto* plugin = slot != nullptr ? slot->getPlugin() : nullptr;
    selector.showEffectName (plugin != nullptr ? plugin->getName() : juce::String());
    viewButton.setEnabled (plugin != nullptr);
    resized();
}

bool EffectPanel::chooseEffect (const juce::PluginDescription& description)
{
    if (!isLive())
        return false;

    auto* h = host.get();
    const int chainBefore = h != nullptr ? h->getNumSlots() : 0;
    // With one slot in the chain and index 3, three slots are appended so that slot 3 exists.
    // isLive has already ensured that h is not null here. If a slot cannot be added the loop ends,
    // target may be null, and the failure path below takes over.
    if (followsHost)
        while (h->getNumSlots() <= index)
            if (h->addSlot() == nullptr)
                break;

    auto target = currentSlot();
    bool loaded = false;
    if (target != nullptr)
    {
        // The slot's wanted description is kept so that a failed load does not leave the slot
        // asking for the plug-in that failed.
        const auto previous = target->wantedDescription;
        auto wanted = description;
        loaded = target->loadPlugin (wanted, false);
        if (!loaded)
            target->wantedDescription = previous;
    }
    if (!loaded)
    {
        // Slots are removed from the end until the earlier count is reached, so only those
        // appended above go.
        if (followsHost)
            while (h->getNumSlots() > chainBefore)
                h->removeSlot (h->getNumSlots() - 1);
        gl::showMessage (description.name +
                         " could not be loaded: the plug-in is missing or failed to start.");
    }
    // A panel on a given slot hears no host messages, so it has to update itself after the load.
    refresh();
    return loaded;
}

void EffectPanel::buttonClicked (juce::Button* button)
{
    if (button != &viewButton || !isLive() || slot == nullptr)
        return;
    if (auto* plugin = slot->getPlugin())
        PluginWindow::getWindowFor (plugin, false);
}

void EffectPanel::timerCallback()
{
    if (!isLive())
    {
        // Polling ends first, as the refresh that follows blanks the panel for good.
        stopTimer();
        refresh();
    }
}

void EffectPanel::paint (juce::Graphics& g)
{
    refreshColors();
    paintShadedPanel (g, *this, background);
}

void EffectPanel::resized()
{
    ColorShiftingComponent::resized();
    const int w = getWidth(), h = getHeight();
    selector.setBounds (margin, margin, w - 2 * margin, rowHeight);
    const int top = margin + rowHeight + gap;
    if (enableButton != nullptr)
        enableButton->setBounds (margin, top, sideWidth, rowHeight);
    viewButton.setBounds (margin, top + rowHeight + gap, sideWidth, rowHeight);
    if (mixKnob != nullptr)
    {
        // The knob is the largest square that fits, centred horizontally. At 105 × 95 the free
        // area is 63 × 63 and is filled exactly; at a width of 125 it is 83 wide, so the knob
        // moves right by 10.
        const int x = margin + sideWidth + gap;
        const int side = juce::jmax (0, juce::jmin (w - x - margin, h - top - margin));
        mixKnob->setBounds (x + (w - x - margin - side) / 2, top, side, side);
    }
}
