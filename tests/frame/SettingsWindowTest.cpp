/*
 * Checks the framed window and the full-size overlay that shows a component: their layout, their
 * centring, and the ways they end. Ownership runs downward: a test hands a raw component to a
 * window or an overlay, which deletes it when it closes. A flag set by the component's destructor
 * proves that. Closing is awaited by running the message loop, so tests poll for the end instead
 * of checking right after the trigger.
 */
#include "FrameTestSupport.h"

#include "frame/SettingsWindow.h"

namespace
{
using SettingsWindowTest = frametest::FrameTest;

/** A component that counts its deletions into a flag owned by the test. */
struct Tracked : juce::Component
{
    // The fixed 200 by 100 size gives the layout checks their numbers: width 200 + 20 = 220,
    // height 100 + 40 = 140.
    explicit Tracked (bool& deletedFlag) : deleted (deletedFlag) { setSize (200, 100); }
    ~Tracked() override { deleted = true; }
    bool& deleted;
};
} // namespace

TEST_F (SettingsWindowTest, WindowWrapsItsContentAndItsCloseButtonEndsTheOverlay)
{
    bool deleted = false;
    auto* window = new SettingsWindow ("Save Preset", new Tracked (deleted));
    EXPECT_EQ (window->getWidth(), 220);
    EXPECT_EQ (window->getHeight(), 140);
    EXPECT_EQ (window->getContent()->getBounds(), juce::Rectangle<int> (10, 30, 200, 100));
    EXPECT_EQ (window->getCloseButton().getBounds(), juce::Rectangle<int> (195, 5, 20, 20));
    EXPECT_EQ (window->getCloseButton().getButtonText(), "X");

    // The pointer is not kept because the overlay is found through the list of open screens and
    // ends itself later.
    new Screen (window, {});
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* screen = Screen::getOpenScreens().getFirst();
    EXPECT_EQ (window->getBounds().getCentre(), screen->getLocalBounds().getCentre());
    gltest::saveSnapshot (*screen, "settings_window_on_screen");

    // Resizing the content must resize the window to 300 + 20 = 320 and centre it again, with no
    // call from outside.
    window->getContent()->setSize (300, 200);
    EXPECT_EQ (window->getWidth(), 320) << "the window follows its content";
    EXPECT_EQ (window->getBounds().getCentre(), screen->getLocalBounds().getCentre());

    window->buttonClicked (&window->getCloseButton());
    EXPECT_TRUE (gltest::runMessageLoopUntil ([] { return Screen::getOpenScreens().isEmpty(); }, 2000));
    EXPECT_TRUE (deleted) << "the overlay deleted the panel";
}

TEST_F (SettingsWindowTest, OverlayEndsByClickContentHidingOrContentDeletedElsewhere)
{
    struct Case
    {
        const char* name;
        // The content pointer is passed by reference so that a case which deletes the content can
        // also null it.
        std::function<void (Screen&, juce::Component*&)> end;
        bool contentDeletedByOverlay;
    };
    const Case cases[] = {
        {"click on the dimmed area",
         [] (Screen& s, juce::Component*&) {
             s.mouseDown (widgettest::mouseAt (s, {1, 1}, {1, 1}));
         },
         true},
        {"content hidden", [] (Screen&, juce::Component*& c) { c->setVisible (false); }, true},
        {"content deleted elsewhere",
         [] (Screen&, juce::Component*& c)
         {
             delete c;
             c = nullptr;
         },
         false},
    };
    for (const auto& c : cases)
    {
        bool deleted = false;
        juce::Component* content = new Tracked (deleted);
        juce::Component* closedWith = nullptr;
        auto* screen = new Screen (content, [&] (juce::Component* x) { closedWith = x; });
        c.end (*screen, content);
        EXPECT_TRUE (gltest::runMessageLoopUntil ([] { return Screen::getOpenScreens().isEmpty(); }, 2000))
            << c.name;
        EXPECT_TRUE (deleted) << c.name;
        // The pointer is compared with null and not dereferenced, since the content is already
        // deleted here. When the content died elsewhere, the callback gets null or is not called.
        EXPECT_EQ (closedWith != nullptr, c.contentDeletedByOverlay)
            << c.name << ": the callback gets the content";
    }
}

TEST_F (SettingsWindowTest, ContentOfWidthZeroShowsAt300By450)
{
    auto* screen = new Screen (new juce::Component(), {});
    EXPECT_EQ (screen->getContent()->getWidth(), 300);
    EXPECT_EQ (screen->getContent()->getHeight(), 450);
    EXPECT_EQ (screen->getContent()->getBounds().getCentre(), screen->getLocalBounds().getCentre());
    EXPECT_TRUE (screen->isOnDesktop());
    // Nothing in this test ends the overlay, so it is deleted by hand.
    delete screen;
}

TEST_F (SettingsWindowTest, HidingTheWindowsContentDeletesTheWindow)
{
    bool deleted = false;
    auto* content = new Tracked (deleted);
    // The safe pointer turns null when the window is deleted, which is what the wait below
    // watches.
    juce::Component::SafePointer<SettingsWindow> window (new SettingsWindow ("Panel", content));
    content->setVisible (false);
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return window == nullptr; }, 2000));
    EXPECT_TRUE (deleted);
}

TEST_F (SettingsWindowTest, OverlaysCentreTheirContentAsCentreWithSizeDoes)
{
    struct Case
    {
        int parentWidth, parentHeight, width, height;
    };
    // The first and last cases leave an odd remainder, such as 1024 - 485 = 539, where rounding
    // decides the position; the middle two leave even ones.
    const Case cases[] = {
        {1024, 768, 485, 441}, {1025, 769, 485, 441}, {1024, 768, 484, 440}, {301, 200, 300, 199}};
    for (const auto& c : cases)
    {
        juce::Component parent, child;
        parent.setSize (c.parentWidth, c.parentHeight);
        parent.addAndMakeVisible (child);
        child.centreWithSize (c.width, c.height);
        EXPECT_EQ (Screen::centred (parent.getLocalBounds(), c.width, c.height), child.getBounds())
            << c.parentWidth << " x " << c.parentHeight << ", " << c.width << " x " << c.height;
    }
}
