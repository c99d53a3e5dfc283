/*
 * Keeps the rows as shown parameter names and looks a parameter up by name when its row is
 * selected or deleted, so no parameter pointer is held between calls. The "+" menu and the
 * processor's change messages both end in setAutomating, which switches the automator, edits the
 * names and refreshes the view. Selecting a row leads to selectAutomationOfRow, which sets the
 * weak automator reference and sends the change message. The selection is held twice, in
 * selectedRow and in the ListBox itself, and showSelectedRow copies the first to the second.
 */
#include "modulation_ui/AutomationList.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
/** The default scheme is a light one. */
bool lightScheme()
{
    // The seed colour comes from the default look-and-feel, not from the list's own colours; a
    // brightness of exactly 0.5 counts as light.
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId).getBrightness() >=
           0.5f;
}

constexpr int addButtonSize = 15;
} // namespace

AutomationList::AutomationList() : juce::ListBox ({}, nullptr)
{
    // Set here and not in the base initialiser: setModel asks getNumRows for the row count, which
    // reads names, and that member does not exist until the bases are built.
    setModel (this);

    addAndMakeVisible (addButton);
    if (auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        addButton.setImages (&sheet->plusIcon, nullptr, nullptr, nullptr, &sheet->plusIcon);
    addButton.addListener (this);
    addButton.setColour (juce::TextButton::buttonColourId, juce::Colours::yellow);
    addButton.setColour (StyleSheet::lightColourId, juce::Colours::yellow);
    // A click on "+" leaves the keyboard focus where it is, so the Delete key can keep working on
    // the list.
    addButton.setWantsKeyboardFocus (false);
    addButton.setToggleState (true, juce::dontSendNotification);

    setColour (juce::ListBox::outlineColourId, findColour (StyleSheet::accentColourId));
    setOutlineThickness (1);
}

AutomationList::~AutomationList()
{
    if (auto* p = processor.get())
        p->removeChangeListener (this);
    addButton.removeListener (this);
    automator = nullptr;
    processor = nullptr;
    // The model is this object, so the ListBox base must let go of it before the members its
    // callbacks read are destroyed.
    setModel (nullptr);
}

//==============================================================================
MidiParam* AutomationList::parameterOfRow (int row)
{
    auto* p = processor.get();
    if (p == nullptr || !juce::isPositiveAndBelow (row, names.size()))
        return nullptr;
    // Matching relies on getName (100) here and in setAutomating giving the same text; another
    // length limit in one place would leave long names without a parameter.
    for (int i = 0; i < p->getNumParams(); ++i)
        if (auto* param = p->getControlParameter (i); param != nullptr && param->getName (100) == names[row])
            return param;
    return nullptr;
}

void AutomationList::selectAutomationOfRow (int row)
{
    if (auto* param = parameterOfRow (row))
    {
        automator = &param->getOrCreateAutomator();
        sendChangeMessage();
    }
}

void AutomationList::showSelectedRow()
{
    if (selectedRow < 0)
        deselectAllRows();
    else
        selectRow (selectedRow, true, true);
}

void AutomationList::emptyList()
{
    // No change message is sent from here, so listeners are not told that the selection has gone.
    automator = nullptr;
    names.clear();
    selectedRow = -1;
}

void AutomationList::setAutomating (int index, bool on, bool)
{
    auto* p = processor.get();
    if (p == nullptr || index == -1)
    {
        emptyList();
        updateContent();
        repaint();
        return;
    }
    auto* param = p->getControlParameter (index);
    if (param == nullptr)
        return;

    const auto name = param->getName (100);
    if (on)
    {
        param->getOrCreateAutomator().setAutomating (true);
        names.addIfNotAlreadyThere (name);
        // With nothing selected, the parameter being switched on becomes the selection; otherwise
        // the present one stays. ChangeBroadcaster merges messages still pending, so sending twice
        // in this case gives listeners one callback.
        if (automator == nullptr)
        {
            selectedRow = names.size() - 1;
            if (auto* first = parameterOfRow (names.indexOf (name)))
                automator = &first->getOrCreateAutomator();
            sendChangeMessage();
        }
        sendChangeMessage();
    }
    else
    {
        names.removeString (name);
        // Only the automating state changes: the automator object is kept, and so is the automator
        // reference if it points there.
        if (auto* a = param->getAutomator())
            a->setAutomating (false);
    }

    // The row count must be refreshed before selecting, because ListBox accepts only rows it has
    // already counted: after the first addition selectedRow is 0 while the old count is 0. The
    // resized call then moves the "+" button from the middle to the corner.
    updateContent();
    showSelectedRow();
    resized();
    repaint();
}

void AutomationList::followProcessor()
{
    auto* p = processor.get();
    if (p == nullptr)
        return;
    const int count = juce::jmin (p->getNumParams(), p->getParameters().size());
    for (int i = 0; i < count; ++i)
        if (auto* param = p->getControlParameter (i))
            setAutomating (i, param->isAutomating());
}

void AutomationList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* p = processor.get(); p != nullptr && source == p)
        followProcessor();
}

//==============================================================================
juce::PopupMenu AutomationList::getParameterMenu()
{
    juce::PopupMenu menu;
    auto* p = processor.get();
    if (p == nullptr)
        return menu;

    // Half saturation gives even a grey text colour a hue, without which the rotation per group
    // below would not show.
    const auto itemColour = findColour (StyleSheet::textColourId).withSaturation (0.5f);
    juce::String lastGroup;
    int groupCount = 0;
    for (int i = 0; i < p->getNumParams(); ++i)
    {
        auto* param = p->getControlParameter (i);
        if (param == nullptr)
            continue;
        const auto group = p->getParameterGroup (i);
        if (group.isEmpty())
        {
            menu.addItem (i + 1, param->getName (100));
            continue;
        }
        // A header starts when the group differs from the last named one, so a group's parameters
        // must be adjacent or its header repeats. Groups A, A, B give two headers, with hues
        // turned by 0.1 and 0.2; the eleventh group repeats the first one's hue.
        if (group != lastGroup)
        {
            menu.addSectionHeader (group);
            ++groupCount;
            lastGroup = group;
        }
        menu.addColouredItem (i + 1, param->getName (100),
                              itemColour.withRotatedHue ((float)groupCount / 10.0f));
    }
    return menu;
}

void AutomationList::buttonClicked (juce::Button* button)
{
    if (button != &addButton || processor == nullptr)
        return;
    // The menu returns at once and the choice arrives later; its index is then applied to
    // whichever processor is linked at that moment, and if none is left setAutomating empties the
    // list.
    getParameterMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton),
                                      juce::ModalCallbackFunction::forComponent (myMenuCallback, this));
}

void AutomationList::myMenuCallback (int result, AutomationList* list)
{
    if (result <= 0 || list == nullptr)
        return;
    list->setAutomating (result - 1, true);
    // A new name is appended, so its row is the last; selecting it moves the panel to the new
    // automation even when setAutomating kept an earlier selection.
    list->selectRow (list->getNumRows() - 1, true, true);
}

//==============================================================================
int AutomationList::getNumRows()
{
    return names.size();
}

void AutomationList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (row >= getNumRows())
        return;

    auto text = findColour (StyleSheet::textColourId);
    if (rowIsSelected)
    {
        const auto fill =
            text.interpolatedWith (findColour (StyleSheet::highlightColourId), 0.5f).withBrightness (0.2f);
        g.fillAll (fill);
        text = fill.withBrightness (0.8f);
    }
    // Applied last, so in a light scheme selected text also drops from brightness 0.8 to 0.66.
    if (lightScheme())
        text = text.withBrightness (0.66f);

    g.setColour (text);
    g.drawText (names[row], 10, 0, width - 20, height, juce::Justification::centredLeft, false);
}

void AutomationList::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selectedRow = row;
    // Clicking a row that is already selected raises no selectedRowsChanged, so the automation is
    // announced from here as well.
    selectAutomationOfRow (row);
    grabKeyboardFocus();
}

void AutomationList::selectedRowsChanged (int)
{
    selectedRow = getSelectedRow (0);
    // With no row selected this is -1, which matches no parameter, so the automator reference
    // stays as it was.
    selectAutomationOfRow (selectedRow);
}

void AutomationList::deleteKeyPressed (int row)
{
    if (row < 0)
        return;
    selectedRow = -1;
    // The lookup reads names[row], so it has to come before the name is removed.
    if (auto* param = parameterOfRow (row))
    {
        if (auto* a = param->getAutomator())
            a->setAutomating (false);
        param->sendChangeMessage();
    }
    names.remove (row);
    updateContent();
    repaint();
}

//==============================================================================
void AutomationList::paint (juce::Graphics& g)
{
    // Set again at each paint so that the outline follows a changed colour scheme; setColour
    // triggers a further repaint only when the value differs.
    setColour (juce::ListBox::outlineColourId, findColour (StyleSheet::accentColourId));
    if (getWidth() >= 50)
        juce::ListBox::paint (g);
}

void AutomationList::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    frame.draw (g, getWidth(), getHeight(),
                {findColour (StyleSheet::textColourId).getARGB(),
                 findColour (StyleSheet::lightColourId).getARGB(),
                 (juce::uint32)juce::roundToInt (bevelLightAngle (*this) * 1.0e6)},
                [this] (juce::Graphics& layer)
                {
                    paintShine (layer, this);
                    paintBevel (layer, this, StyleSheet::lightColourId);
                });

    if (getNumRows() > 0)
        return;
    g.setColour (lightScheme() ? findColour (StyleSheet::lightColourId)
                               : findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0xb2));
    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.drawText ("Add Automation", juce::Rectangle<int> (5, 4, getWidth() - 10, getHeight() - 4),
                juce::Justification::centred, false);
}

void AutomationList::resized()
{
    juce::ListBox::resized();
    const int w = getWidth(), h = getHeight();
    // In a list 200 wide the button spans x 181 to 196. Empty and 100 high, it sits at (93, 30)
    // and ends at y 45, just above the centred "Add Automation" text.
    if (getNumRows() > 0)
        addButton.setBounds (w - 19, 4, addButtonSize, addButtonSize);
    else
        addButton.setBounds (w / 2 - 7, h / 2 - 20, addButtonSize, addButtonSize);
}
