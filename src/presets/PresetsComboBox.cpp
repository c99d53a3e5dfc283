/*
 * Mirrors a processor's programs in a combo box and passes the user's choice back. Listener
 * callbacks set refreshWanted, and the timer turns it into a refresh. Refreshes change the box
 * without notification, so only a real choice reaches programChosen.
 */
#include "presets/PresetsComboBox.h"

namespace
{
constexpr int pollMs = 50;
} // namespace

PresetsComboBox::PresetsComboBox (juce::AudioPluginInstance* p) : processor (p)
{
    setName ("presets");
    setTooltip ("Presets");
    onChange = [this] { programChosen(); };
    if (processor != nullptr)
        processor->addListener (this);
    refreshFromProcessor();
    startTimer (pollMs);
}

PresetsComboBox::~PresetsComboBox()
{
    stopTimer();
    // The raw pointer is never reset, so the processor must outlive this box.
    if (processor != nullptr)
        processor->removeListener (this);
}

void PresetsComboBox::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    refreshWanted.store (true, std::memory_order_release);
}

void PresetsComboBox::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    refreshWanted.store (true, std::memory_order_release);
}

void PresetsComboBox::timerCallback()
{
    // The flag is cleared before the programs are read, so a change arriving during the refresh
    // triggers another one.
    if (refreshWanted.exchange (false, std::memory_order_acq_rel))
        refreshFromProcessor();
}

void PresetsComboBox::refreshFromProcessor()
{
    if (processor == nullptr)
        return;
    const int count = processor->getNumPrograms();
    const int current = processor->getCurrentProgram();

    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (processor->getProgramName (i));

    bool same = getNumItems() == count;
    for (int i = 0; same && i < count; ++i)
        same = getItemText (i) == names[i];
    if (!same)
    {
        clear (juce::dontSendNotification);
        // Ids are program index + 1 because ComboBox reserves 0 for no selection. Unnamed programs
        // are skipped without shifting ids: "A", "", "C" get 1 and 3.
        for (int i = 0; i < count; ++i)
            if (names[i].isNotEmpty())
                addItem (names[i], i + 1);
    }
    setSelectedId (current >= 0 ? current + 1 : 0, juce::dontSendNotification);
}

void PresetsComboBox::programChosen()
{
    const int id = getSelectedId();
    if (processor != nullptr && id > 0 && id - 1 != processor->getCurrentProgram())
        processor->setCurrentProgram (id - 1);
}
