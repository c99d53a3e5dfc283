#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"
#include "ui/ImageBox.h"
#include "ui/UserInfoBox.h"
#include "style/ColorShiftingComponent.h"

/** The details pane of the preset browser: for a store clip its title, thumbnail, pack and
    the producer's card; for a preset its name, tags, description and the author's card; a
    welcome text before anything is chosen. The card fetches the person and the picture.

    Message thread only.
*/
class PropertiesBox : public ColorShiftingComponent
{
public:
    /** Values of kind: the layout paint uses. */
    enum Kind
    {
        storeItem = 0,
        otherItem = 2
    };

    PropertiesBox();

    /** Shows item, a copy of a result row: a store clip (with "producer_id") asks for its
        producer's info and picture, anything else for its author's ("userId", 0 when missing).
        An invalid tree changes nothing. */
    void setItem (juce::ValueTree item);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The tokens of a preset's tags: split at white space, text in double quotes kept
        together with its quotes; empty tokens skipped. */
    static juce::StringArray tagTokens (const juce::String& tags);
    /** Height and pitch of the tag rows; the tags are drawn in a font 2 pixels smaller. */
    static constexpr int tagRowHeight = 14, tagRowPitch = 16;
    /** Where the tag labels of tokens go in a box width wide with font: one centred row at
        y 38 when they fit, else rows from x 10 wrapping in steps of tagRowPitch. */
    static juce::Array<juce::Rectangle<int>> tagBounds (const juce::StringArray& tokens,
                                                        const juce::Font& font, int width);
    /** The preset's description: "preset_group", else "comments" unless that is exactly
        "comments". */
    static juce::String descriptionOf (const juce::ValueTree& item);

    juce::ValueTree item;
    UserInfoBox card;
    juce::SharedResourcePointer<MySharedData> sharedData;
    ImageBox thumbnail;
    ImageBox packPicture;
    int kind = otherItem;

private:
    void paintStoreItem (juce::Graphics& g);
    void paintPreset (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesBox)
};
