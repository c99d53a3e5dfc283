#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace gltest
{
/** One fault of a view's layout: the rule broken, the component and the one or two
    rectangles involved (in the view's coordinates). */
struct LayoutFinding
{
    juce::String view, rule, component, other;
    juce::Rectangle<int> bounds, otherBounds;

    juce::String describe() const;
};

/** Two overlapping siblings that overlap on purpose, by component name (or class name when
    unnamed), with the reason; an empty view name matches every view. */
struct DeliberateOverlap
{
    const char* view;
    const char* first;
    const char* second;
    const char* reason;
};

/** Walks the visible component tree under a view and reports every control that cannot be
    seen, read or reached:
    - an interactive control (button, slider, combo box, text editor, parameter button or
      knob) outside its parent or outside the view, or smaller than minimumControlSize;
    - two visible interactive siblings that overlap (unless listed as deliberate);
    - a button's or label's text that does not fit its bounds in the font it is drawn with;
    - a knob or slider without a visible name or a tooltip.
    Controls inside a viewport's content are checked against their parent only. Message thread. */
class LayoutCheck
{
public:
    static constexpr int minimumControlSize = 12;

    explicit LayoutCheck (std::vector<DeliberateOverlap> deliberate = {}) : overlaps (std::move (deliberate))
    {
    }

    /** The findings of view (named viewName in them). */
    std::vector<LayoutFinding> check (juce::Component& view, const juce::String& viewName) const;

    /** True when the component is a control a user clicks, drags or types into. */
    static bool isInteractive (const juce::Component& c);
    /** The text a button or label draws, with the font, area and line count it is drawn in;
        false when the component draws no text of its own. */
    struct DrawnText
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<int> area;
        int maxLines = 1;
        float minimumScale = 0.7f;
    };
    static bool drawnText (const juce::Component& c, DrawnText& out);
    /** True when text fits area in font on at most maxLines lines (squashed no further than
        minimumScale), and the lines fit the component's height. */
    static bool textFits (const DrawnText& t, int componentHeight);

private:
    bool isDeliberate (const juce::String& view, const juce::String& a, const juce::String& b) const;
    void findOverlaps (juce::Component& view, juce::Component& parent, const juce::String& viewName,
                       std::vector<LayoutFinding>& out) const;
    void walk (juce::Component& view, juce::Component& c, const juce::String& viewName, bool inViewport,
               std::vector<LayoutFinding>& out) const;

    std::vector<DeliberateOverlap> overlaps;
};

/** Lays the pictures out in a grid of thumbnails (each at most cell pixels on its longer side),
    each captioned with its name, and writes them as name + ".png" into the test-output folder. */
juce::Image writeContactSheet (const std::vector<std::pair<juce::String, juce::Image>>& pictures,
                               const juce::String& name, int cell = 320);
} // namespace gltest
