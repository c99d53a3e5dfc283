/*
 * Proves the layout checker on a small component with planted faults, then runs it over the
 * application's own views. The second test passes each view through the fixture's look(), which
 * lets pending messages run, adds the findings to one shared list and keeps a snapshot. Layout
 * faults are reported only after the last view and the contact sheet, so a single run lists them
 * together. Views are built against the fixture's processor, which therefore has to outlive them.
 */
#include "LayoutCheck.h"

#include "app_main/GramoLuxProcessor.h"
#include "app_main/GramoLuxUI.h"
#include "effect_views/ViewsTestSupport.h"
#include "frame/AP_Editor.h"
#include "frame/AudioSettingsLayout.h"
#include "frame/AutoUpdaterUI.h"
#include "frame/SettingsWindow.h"
#include "globals/DeploymentSettings.h"
#include "library_views/LibraryInstall.h"
#include "library_views/LibraryView.h"
#include "panels/MidiControlUI.h"
#include "presets/PresetSavePanel.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "store_ui/AccountUI.h"
#include "store_ui/LoginLayout.h"
#include "store_ui/PresetBrowserLayout.h"
#include "store_ui/PropertiesBox.h"
#include "store_ui/SearchLayout.h"
#include "store_ui/StoreInstall.h"
#include "store_ui/UserProfileLayout.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"

#include <algorithm>
#include <functional>

using namespace gltest;

namespace
{
/** Overlaps of interactive siblings the views show on purpose, each with its reason (none
    today: the crossfader lies over its curve graph, which takes no clicks of its own). */
const std::vector<DeliberateOverlap> deliberateOverlaps = {};

/** Faults the check finds that this tree has not mended yet, by view, rule and component (the
    ends of the finding's texts). Each must still be found: a mended one leaves the list (none
    is left today). */
struct KnownFault
{
    // Matched as a prefix, as is the rule, while the component is matched as a suffix. An entry
    // for "main window" would thus also cover "main window smallest" and "main window largest".
    const char* view;
    const char* rule;
    const char* component;
};
const std::vector<KnownFault> knownFaults = {};

bool isKnown (const LayoutFinding& f)
{
    // One entry has to match in all three parts to excuse a finding. With an empty list the loop
    // does nothing and every finding counts as a failure.
    for (const auto& k : knownFaults)
        if (f.view.startsWith (k.view) && f.rule.startsWith (k.rule) && f.component.endsWith (k.component))
            return true;
    return false;
}

/** The main processor with every view's builders installed, as the application starts. */
class LayoutCheckTest : public ViewsTest
{
protected:
    // The installs and the setting come before the processor, so they are in force when it and its
    // editors are created.
    void SetUp() override
    {
        ViewsTest::SetUp();
        gl::store::install();
        gl::library::install();
        AP_Editor::installAsEditorFactory();
        gl::DeploymentSettings::set ("editorOpenGL", "0");
        // JUCE gives this wrapper type to processors constructed after the call. It is put back to
        // undefined right after construction, so that effects created later in the test are not
        // marked standalone.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<GramoLuxProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->autoLoadDefaultProgram = false;
        processor->isMainProcessor = true;
    }

    void TearDown() override
    {
        // The processor goes first, while the editor factory and the base fixture's set-up are
        // still in place.
        processor.reset();
        InternalPlugin::setEditorFactory ({});
        ViewsTest::TearDown();
    }

    /** Checks view, keeps its findings and a picture of what (the view itself when null). */
    void look (juce::Component& view, const juce::String& name, juce::Component* picture = nullptr)
    {
        // Lets queued messages be handled before measuring, so that bounds or texts a view sets
        // asynchronously are in place.
        runMessageLoop (20);
        for (auto& f : check.check (view, name))
            findings.push_back (f);
        // The checked and the pictured component can differ: for an overlay the whole screen is
        // checked, but only its window is saved.
        auto& shown = picture != nullptr ? *picture : view;
        // Only the file name is stripped of illegal characters; the findings and the contact sheet
        // keep the name as given.
        pictures.emplace_back (name,
                               saveSnapshot (shown, "layout_" + juce::File::createLegalFileName (name)));
    }

    /** Opens content in a titled window on an overlay, checks the overlay and closes it. */
    void lookAtOverlay (juce::Component* content, const juce::String& title, const juce::String& name)
    {
        auto* screen = new Screen (new SettingsWindow (title, content), {});
        // look() runs the message loop, during which the screen could be deleted. The safe pointer
        // then turns null and the delete below does nothing, instead of deleting twice.
        juce::Component::SafePointer<Screen> safe (screen);
        look (*screen, name, screen->getContent());
        delete safe.getComponent();
    }

    std::unique_ptr<GramoLuxProcessor> processor;
    LayoutCheck check{deliberateOverlaps};
    // Grows over the whole test and is read only at its end.
    std::vector<LayoutFinding> findings;
    std::vector<std::pair<juce::String, juce::Image>> pictures;
};

/** Every control of a host's own list of panels, each at its natural size. */
std::vector<std::pair<juce::String, std::unique_ptr<juce::Component>>> panelsOf (EffectsHost& host)
{
    std::vector<std::pair<juce::String, std::unique_ptr<juce::Component>>> panels;
    const auto names = host.getListOfControls();
    // The index links a name to its panel. A control for which the host returns null is left out,
    // so the result can be shorter than the list of names. The caller owns the panels.
    for (int i = 0; i < names.size(); ++i)
        if (auto* panel = host.createCustomControl (i))
            panels.emplace_back (names[i], std::unique_ptr<juce::Component> (panel));
    return panels;
}
} // namespace

// Each planted fault should give one finding, and the sound controls none. The children live on
// the stack and are declared after the view, so they are destroyed first and detach themselves
// from it.
TEST (LayoutCheck, FindsEachKindOfFault)
{
    juce::Component view;
    view.setSize (200, 100);
    juce::TextButton inside ("ok"), over ("over"), outside ("out"), tiny, cut ("a text far too long");
    // Given a name but no button text, so it can break the size rule without also breaking the
    // text rule.
    tiny.setName ("t");
    juce::Slider knob, named;
    juce::Label bigText ("big", "Big"), unplaced ("unplaced", "Key");
    // A tooltip is enough to identify a knob, so this slider must not be reported although it has
    // no name.
    named.setTooltip ("Gain");
    inside.setBounds (0, 0, 50, 20);
    // Covers x 40 to 90 and y 10 to 30, while the button before it ends at x 50 and y 20, so they
    // share a 10 by 10 square.
    over.setBounds (40, 10, 50, 20);
    // Its right edge is at 180 + 40 = 220, beyond the view's width of 200.
    outside.setBounds (180, 50, 40, 20);
    tiny.setBounds (0, 80, 5, 5);
    cut.setBounds (100, 0, 40, 20);
    knob.setBounds (0, 30, 30, 30);
    // Ends at x 180, exactly where the "out" button starts. Touching edges must not count as an
    // overlap.
    named.setBounds (150, 30, 30, 30);
    bigText.setFont (juce::Font (22.0f));
    // A 22 point font in a height of 12 cannot fit. The "unplaced" label gets no bounds at all, so
    // its text has an empty area to fit into.
    bigText.setBounds (100, 70, 60, 12);
    for (auto* c : std::initializer_list<juce::Component*>{&inside, &over, &outside, &tiny, &cut, &knob,
                                                           &named, &bigText, &unplaced})
        view.addAndMakeVisible (c);

    const auto found = LayoutCheck().check (view, "fixture");
    const auto has = [&] (const juce::String& rule, const juce::String& component)
    {
        // A rule is compared by its beginning, since its text may go on with details, and a
        // component by its ending.
        for (const auto& f : found)
            if (f.rule.startsWith (rule) && f.component.endsWith (component))
                return true;
        return false;
    };
    struct Case
    {
        const char* rule;
        const char* component;
    };
    // Nine children give seven findings: the overlapping pair is expected once, under its first
    // button, and the slider with the tooltip not at all.
    const Case expected[] = {
        {"overlapping controls", "ok"},
        {"outside its parent", "out"},
        {"smaller than", "t"},
        {"text \"a text far", "a text far too long"},
        {"knob without a name", "juce::Slider"},
        {"text \"Big\"", "big"},
        {"text \"Key\"", "unplaced"},
    };
    for (const auto& c : expected)
        EXPECT_TRUE (has (c.rule, c.component)) << c.rule << " " << c.component;
    // Both sliders are unnamed and appear under the same class name, so only the bounds tell which
    // of them a finding is about.
    for (const auto& f : found)
        EXPECT_FALSE (f.component.endsWith ("Slider") && f.bounds == named.getBounds()) << f.describe();
    // The searches above would pass with surplus findings; the count rules out false alarms and an
    // overlap reported from both sides.
    EXPECT_EQ (found.size(), std::size (expected)) << "no other finding";
    if (found.size() != std::size (expected))
        for (const auto& f : found)
            ADD_FAILURE() << f.describe();
}

TEST_F (LayoutCheckTest, EveryViewKeepsItsControlsVisibleReadableAndReachable)
{
    // The main window at its default, smallest and largest sizes, prepared as a device runs it.
    prepare (*processor);
    {
        // The editor lives only in this block, as JUCE requires an editor to be deleted before its
        // processor.
        std::unique_ptr<AP_Editor> editor (dynamic_cast<AP_Editor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        // Called before the bounds are recorded, so the three sizes are checked with the metronome
        // showing.
        editor->layout.showMetronome();
        const auto natural = editor->getBounds();
        look (*editor, "main window");
        const auto* limits = editor->getConstrainer();
        // setSize() does not apply the constrainer itself, so its limits are read and set by hand.
        editor->setSize (limits->getMinimumWidth(), limits->getMinimumHeight());
        look (*editor, "main window smallest");
        editor->setSize (limits->getMaximumWidth(), limits->getMaximumHeight());
        look (*editor, "main window largest");
        editor->setBounds (natural);

        auto* ui = dynamic_cast<GramoLuxUI*> (editor->layout.processorUI.get());
        ASSERT_NE (ui, nullptr);
        // triggerClick() only posts a message; the screen opens when the message loop runs.
        ui->midiControlButton.triggerClick();
        runMessageLoop (20);
        // Exactly one open screen ensures that the first in the list is the one this click opened.
        ASSERT_EQ (Screen::getOpenScreens().size(), 1);
        auto* screen = Screen::getOpenScreens().getFirst();
        if (auto* window = dynamic_cast<SettingsWindow*> (screen->getContent()))
            if (auto* panel = dynamic_cast<MidiControlUI*> (window->getContent()))
            {
                look (*screen, "Midi Control", window);
                // Adds the second deck's panel to the same open window, which is then checked
                // again under its own name.
                panel->appendDeckPanel (&processor->deck (1));
                look (*screen, "Midi Control two decks", window);
            }
        delete screen;

        editor->layout.openAutomationWindow();
        if (auto* automation = editor->layout.getAutomationWindow())
            look (*automation, "automation");
    }

    lookAtOverlay (new AudioSettingsLayout(), "Audio & Midi", "settings");
    lookAtOverlay (new PresetSavePanel (processor.get()), "Save Preset", "save preset");
    lookAtOverlay (new AutoUpdaterUI (nullptr, clock.shared->userData), "Updates", "updater");
    lookAtOverlay (new PresetBrowserLayout (processor.get()), "Presets", "preset browser");
    lookAtOverlay (new AccountUI (processor.get()), "Account", "account");
    {
        // The profile and log-in pages are the account page's parts; the browser a cell's.
        auto* profile = new UserProfileLayout();
        // The size is set before wrapping, as for the two pages after it; the overlays above use
        // whatever size their content gives itself.
        profile->setSize (400, UserProfileLayout::minimumHeight);
        lookAtOverlay (profile, "Profile", "profile");
        auto* login = new LoginLayout();
        login->setSize (300, 200);
        lookAtOverlay (login, "Log in", "log in");
        auto* library = new LibraryView (processor.get());
        library->setSize (300, 400);
        lookAtOverlay (library, "Library", "library browser");
    }

    const juce::Rectangle<int> searchSizes[] = {{0, 0, 600, 400}, {0, 0, 300, 100}, {0, 0, 200, 100}};
    for (const auto& size : searchSizes)
    {
        // A fresh layout for each size, so nothing carries over; the size in the name, as in
        // "search 300x100", keeps findings and snapshots apart.
        SearchLayout search (processor.get());
        search.setBounds (size);
        look (search, "search " + juce::String (size.getWidth()) + "x" + juce::String (size.getHeight()));
    }

    {
        PropertiesBox box;
        box.setSize (229, 300);
        juce::ValueTree item ("item");
        // The box is filled because an empty one would leave little text to measure; six tags in a
        // width of 229 put its text layout to the test.
        item.setProperty ("name", "Warm Bass", nullptr);
        item.setProperty ("tags", "drums bass warm dark techno house", nullptr);
        box.setItem (item);
        look (box, "properties box");
    }
    {
        UserInfoBox card;
        card.setSize (300, 100);
        juce::ValueTree person ("user");
        person.setProperty ("userId", 7, nullptr);
        person.setProperty ("name", "Someone", nullptr);
        person.setProperty ("url", "https://example.org", nullptr);
        card.setUser (person);
        look (card, "user card");
    }

    // The decks' and the players' panels at their natural sizes.
    for (auto* host : std::initializer_list<EffectsHost*>{processor->deck (0).deckEffectsHost.get(),
                                                          processor->player (0).playerEffectsHost})
    {
        if (host == nullptr)
            continue;
        // The prefix separates panels of the same name on the two hosts.
        const juce::String owner = host == processor->deck (0).deckEffectsHost.get() ? "deck " : "player ";
        for (auto& [name, panel] : panelsOf (*host))
            look (*panel, owner + name);
    }

    // Every internal effect's editor at its natural size with its toolbar.
    for (int type = 0; type < 64; ++type)
    {
        std::unique_ptr<InternalPlugin> effect (
            InternalPlugin::CreatePluginInstance ((INTERNAL_PLUGIN_TYPE)type));
        // Numbers that yield no effect are skipped, so a new type below 64 is checked without
        // changing this loop.
        if (effect == nullptr)
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor (effect->createEditor());
        if (editor != nullptr)
            look (*editor, "effect " + effect->getName());
        // The editor refers to its effect and must be gone before the effect is destroyed.
        editor.reset();
    }

    // Written before the failures are raised, so the pictures are there to compare with them.
    writeContactSheet (pictures, "layout_contact_sheet");
    for (const auto& f : findings)
        if (!isKnown (f))
            ADD_FAILURE() << f.describe();
    // The reverse of isKnown(): an entry that no longer matches a finding fails the test, which
    // keeps the list from hiding a later relapse.
    for (const auto& k : knownFaults)
        EXPECT_TRUE (std::any_of (findings.begin(), findings.end(),
                                  [&] (const LayoutFinding& f) {
                                      return f.view.startsWith (k.view) && f.rule.startsWith (k.rule) &&
                                             f.component.endsWith (k.component);
                                  }))
            << k.view << ": " << k.rule << " " << k.component << " is mended: take it off the list";
    // Views that return null or fail a cast are passed over quietly above; this lower bound fails
    // the test if too many go missing.
    EXPECT_GT (pictures.size(), 40u) << "every view was looked at";
}
