#pragma once

#include "library_model/LibraryManager.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The information strip of one pack tile: the pack's name, preset count, price and
    description over a gradient, and the buttons that view the pack's items, download its
    installer and buy it. At rest it covers the lower quarter of its tile and slides up over
    three quarters while the mouse is over it. Message thread. */
class PackInfoBox : public ColorShiftingComponent, public juce::Button::Listener
{
public:
    /** Distance of the buttons from the strip's top. */
    static constexpr int buttonTop = 70;
    /** Slide durations, milliseconds. */
    static constexpr int slideUpMs = 400;
    static constexpr int slideDownMs = 150;

    /** The strip uses the library's web client for views and purchases and the library's
        downloader for installers; library must outlive the strip. */
    explicit PackInfoBox (LibraryManager& library);
    ~PackInfoBox() override;

    /** Shows pack (referred to, not copied); a tree without "id" (or with -1) keeps the
        current pack. */
    void setPack (juce::ValueTree pack);
    juce::ValueTree getPack() const { return pack; }

    /** "FREE" for a price of 0 or none, else "$" and the price. */
    static juce::String priceText (const juce::ValueTree& pack);
    /** The number of entries of the child "presets" and " presets"; empty without the child. */
    static juce::String presetCountText (const juce::ValueTree& pack);
    /** "name", else "pack_name". */
    static juce::String titleText (const juce::ValueTree& pack);
    /** "comments", else "description". */
    static juce::String descriptionText (const juce::ValueTree& pack);

    /** Asks client for the pack's items: an audio pack's ("producer") clips, first page, or
        a preset pack's presets. The answers reach the search page's result table. */
    static void viewItems (API_Adaptor& client, const juce::ValueTree& pack);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    /** View, Download and Buy; Buy is disabled, and a click ignored, while its purchase waits
        for its answer. */
    void buttonClicked (juce::Button* button) override;
    /** Whether a purchase started by Buy waits for its answer. */
    bool isPurchaseWaiting() const noexcept { return purchaseWaiting; }

    juce::DrawableButton viewButton{"view", juce::DrawableButton::ImageFitted};
    juce::DrawableButton buyButton{"buy", juce::DrawableButton::ImageFitted};
    juce::DrawableButton downloadButton{"download", juce::DrawableButton::ImageFitted};

private:
    void slideTo (int y, int durationMs);
    void downloadInstaller();
    void buy();

    LibraryManager& library;
    juce::ValueTree pack;
    bool purchaseWaiting = false;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackInfoBox)
};
