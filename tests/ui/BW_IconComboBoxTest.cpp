/*
 * Checks a combo box that shows drawn icons instead of text, its waveform variant and the ordinary
 * text combo box. Menu results are passed straight to the callback, which turns the one-based
 * result into a zero-based selectedIndex and tells listeners only if the choice changed. The other
 * tests cover layout, recolouring, painting and the building of the icons.
 */
#include "WidgetTestSupport.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "ui/BW_Combobox.h"

using namespace widgettest;

namespace
{
using BW_IconComboBoxTest = SchemeFixture;

// Counts deliveries; JUCE change messages arrive through the message loop, so it has to run before
// calls is read.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

void addTriangleIcons (BW_IconComboBox& box, int n)
{
    for (int i = 0; i < n; ++i)
    {
        juce::Path p;
        // The tip moves right by i, to x = 5, 6 and 7, so that the icons differ. Path and drawable
        // end with each turn, so the box needs copies of its own.
        p.addTriangle (0.0f, 10.0f, 5.0f + (float)i, 0.0f, 10.0f, 10.0f);
        juce::DrawablePath d;
        d.setPath (p);
        box.addIconItem (d);
    }
}
} // namespace

TEST_F (BW_IconComboBoxTest, MenuResultSelectsAndAnnounces)
{
    struct Case
    {
        const char* name;
        int selected, result, expectedIndex, messages;
    };
    // Result 0 means dismissed and result n selects index n - 1: from index 1, result 3 gives
    // index 2 and one message, while result 2 gives index 1 again and no message.
    const Case cases[] = {
        {"dismissed", 1, 0, 1, 0},
        {"the choice already shown", 1, 2, 1, 0},
        {"another choice", 1, 3, 2, 1},
        {"first choice from nothing", -1, 1, 0, 1},
    };
    for (const auto& c : cases)
    {
        BW_IconComboBox box ("Filter");
        addTriangleIcons (box, 3);
        // Written directly, before the listener is added, so that setting up the case cannot count
        // as a message.
        box.selectedIndex = c.selected;
        ChangeCounter counter;
        box.addChangeListener (&counter);
        BW_IconComboBox::myMenuCallback (c.result, &box);
        gltest::runMessageLoop (30);
        EXPECT_EQ (box.selectedIndex, c.expectedIndex) << c.name;
        EXPECT_EQ (counter.calls, c.messages) << c.name;
        // counter was declared after box and is destroyed first, so it must not stay registered.
        box.removeChangeListener (&counter);
    }
    BW_IconComboBox::myMenuCallback (2, nullptr); // a deleted box drops the result
}

TEST_F (BW_IconComboBoxTest, KeepsAtMostHalfAsHighAsWide)
{
    struct Case
    {
        int w, h, expectedH;
    };
    // The height is cut to half the width, rounded down: 31 / 2 = 15. A lower box keeps its
    // height, and the position stays as given.
    for (const auto& c : {Case{100, 80, 50}, Case{100, 40, 40}, Case{100, 50, 50}, Case{31, 20, 15}})
    {
        BW_IconComboBox box ("Filter");
        box.setBounds (5, 7, c.w, c.h);
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (5, 7, c.w, c.expectedH)) << c.w << " x " << c.h;
    }
}

TEST_F (BW_IconComboBoxTest, IconsAreCopiedAndRecoloured)
{
    BW_IconComboBox box ("Filter");
    addTriangleIcons (box, 2);
    ASSERT_EQ (box.icons.size(), 2);
    EXPECT_EQ (box.selectedIndex, -1) << "nothing shown before a choice";
    EXPECT_FLOAT_EQ (box.icons[0]->getStrokeType().getStrokeThickness(), 2.0f);
    EXPECT_EQ (box.icons[0]->getFill().colour, juce::Colours::transparentBlack);

    box.setColour (StyleSheet::textColourId, juce::Colours::red);
    EXPECT_EQ (box.icons[1]->getStrokeFill().colour, juce::Colours::red.withBrightness (0.8f));

    const auto menu = box.getIconMenu();
    // Item ids count from 1, which leaves 0 for a dismissed menu. With two icons the loop ends at
    // id 3.
    int id = 1;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++id)
    {
        EXPECT_EQ (it.getItem().itemID, id);
        ASSERT_NE (it.getItem().customComponent, nullptr);
        int w = 0, h = 0;
        it.getItem().customComponent->getIdealSize (w, h);
        EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (100, 30));
    }
    EXPECT_EQ (id, 3);
}

TEST_F (BW_IconComboBoxTest, PaintsOnlyTheBackgroundWithoutAChoice)
{
    BW_IconComboBox box ("Filter");
    box.setSize (80, 40);
    addTriangleIcons (box, 2);
    const auto empty = box.createComponentSnapshot (box.getLocalBounds());
    box.selectedIndex = 1;
    const auto chosen = box.createComponentSnapshot (box.getLocalBounds());
    // With two icons, index 7 has nothing to show and must paint like -1 instead of reading past
    // the list.
    box.selectedIndex = 7;
    const auto outside = box.createComponentSnapshot (box.getLocalBounds());
    EXPECT_TRUE (gltest::differ (empty, chosen));
    EXPECT_FALSE (gltest::differ (empty, outside));

    box.setSize (9, 40);
    const auto tiny = box.createComponentSnapshot (box.getLocalBounds());
    EXPECT_FALSE (gltest::hasContent (tiny));
    EXPECT_EQ (tiny.getPixelAt (4, 4).getAlpha(), 0);
}

TEST_F (BW_IconComboBoxTest, WaveChooserBuildsSixIconsAtItsFirstSize)
{
    WaveformComboBox box ("Shape");
    EXPECT_EQ (box.icons.size(), 0);
    box.setSize (120, 50);
    ASSERT_EQ (box.icons.size(), 6);

    // Kept as a number, because redrawIcons rebuilds the icons and the one measured here may be
    // gone afterwards.
    const float mono = box.icons[0]->getPath().getBounds().getHeight();
    box.generator.stereo = true;
    box.redrawIcons();
    // Still six: a redraw replaces the icons and does not append to them.
    ASSERT_EQ (box.icons.size(), 6);
    EXPECT_GT (box.icons[0]->getPath().getBounds().getHeight(), 1.5f * mono)
        << "the mirrored copy lies below";
}

TEST_F (BW_IconComboBoxTest, ComboBoxKeepsItsNameInTheLabel)
{
    BW_ComboBox box ("Mode");
    // The component name is a fixed string, so code that wants the name given to the constructor
    // has to read it from nameLabel, which holds it even though it is hidden.
    EXPECT_EQ (box.getName(), "LT combobox");
    EXPECT_EQ (box.nameLabel.getText(), "Mode");
    EXPECT_EQ (box.nameLabel.getName(), "namelabel");
    EXPECT_FALSE (box.nameLabel.isVisible());
    EXPECT_EQ (box.nameLabel.getHeight(), 10);
    EXPECT_TRUE (box.nameLabel.getFont().isItalic());

    box.setColour (juce::ComboBox::textColourId, juce::Colours::orange);
    // The colour must be set on the children themselves, as findColour on a child does not look at
    // its parent unless told to.
    for (auto* child : box.getChildren())
        EXPECT_EQ (child->findColour (juce::ComboBox::textColourId), juce::Colours::orange);
}
