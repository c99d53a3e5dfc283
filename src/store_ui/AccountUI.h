#pragma once

#include "shared/SharedData.h"
#include "core/InternalPlugin.h"
#include "online/AutoUpdater.h"
#include "store_ui/LoginLayout.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The account page, always 640 x 422: while nobody is logged in the log-in and sign-up form;
    once a user is logged in three section tabs beside the chosen page in a scrolling viewport
    ("NEWS", "MY ACCOUNT", "LATEST PRESETS"). All pages are built with the page, which queues
    the news request, and it lays itself out again whenever the tabs, the form or the profile
    page announce a change. Its close button deletes it.

    The page owns its three pages; one deleted elsewhere (at shut-down) is let go, never
    deleted again. Message thread only. */
class AccountUI : public ColorShiftingComponent,
                  public juce::Button::Listener,
                  public juce::ChangeListener,
                  public juce::DeletedAtShutdown
{
public:
    static constexpr int pageWidth = 640;
    static constexpr int pageHeight = 422;

    /** The column of section tabs; a click selects the tab under it (no clamping: below the
        third band gives index 3, which selects no page) and sends a change message. */
    class SectionSelector : public juce::Component, public juce::ChangeBroadcaster
    {
    public:
        static constexpr int numSections = 3;

        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

        /** The tab's text for index (0 to 2). */
        static juce::String sectionName (int index);

        int selectedIndex = 0;
    };

    /** The indexes of the pages. */
    enum PageIndex
    {
        newsPage = 0,
        profilePage = 1,
        searchPage = 2
    };

    /** Builds the page for processor (handed on to the search page; may be null). */
    explicit AccountUI (InternalPlugin* processor);
    ~AccountUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The close button deletes the page. */
    void buttonClicked (juce::Button* button) override;
    /** Any change message lays the page out again. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** True while a user is logged in. */
    bool isLoggedIn() const { return sharedData->get_BW_Id() != -1; }

    AutoUpdater updateChecker;
    juce::OwnedArray<juce::Component> pages;
    juce::TextButton closeButton;
    juce::Viewport viewport;
    SectionSelector sectionSelector;
    LoginLayout loginForm;

private:
    /** Lets a page deleted elsewhere go; its slot stays, so the other indexes keep their meaning. */
    struct PageWatcher : juce::ComponentListener
    {
        explicit PageWatcher (AccountUI& ownerToUse) : owner (ownerToUse) {}
        void componentBeingDeleted (juce::Component& page) override;
        AccountUI& owner;
    };

    juce::SharedResourcePointer<MySharedData> sharedData;
    InternalPlugin* processor;
    PageWatcher pageWatcher{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
