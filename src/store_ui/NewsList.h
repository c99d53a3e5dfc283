#pragma once

#include "shared/SharedData.h"
#include "online/API_Adaptor.h"
#include "ui/ImageBox.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "NEWS" page: one item per entry of the web service's news answer, in the answer's
    order, each with a picture, a headline, a body text and an optional action button. The
    list is rebuilt whole from the news answer held by its own web client at every change
    message of that client, and grows to fit its items (never shrinking).

    Message thread only. */
class NewsList : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    /** One news entry. Its action opens a web page through the program's opener, or, for an
        address ending in ".zip" (case-sensitive), downloads it into the library. */
    class NewsItem : public ColorShiftingComponent, public juce::Button::Listener
    {
    public:
        /** The item of entry (shared with the answer). */
        explicit NewsItem (juce::ValueTree entry);
        ~NewsItem() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        /** Opens or downloads the entry's "action_url". */
        void buttonClicked (juce::Button* button) override;

        juce::ValueTree entry;
        ImageBox picture;
        juce::TextButton actionButton;

    private:
        juce::SharedResourcePointer<MySharedData> sharedData;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsItem)
    };

    NewsList();
    ~NewsList() override;

    /** Rebuilds the items from the first news answer the client holds; nothing without one. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    /** Stacks the items, 2.5 per width, and raises the list's height to hold them. */
    void resized() override;

    /** The address of the news answer: the web service's "marketing/get_news/". */
    static juce::String newsAddress();

    API_Adaptor webClient;
    juce::OwnedArray<NewsItem> items;

private:
    void rebuild (const juce::ValueTree& answer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsList)
};
