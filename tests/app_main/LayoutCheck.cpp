/*
 * Examines a component tree that has already been laid out and returns findings for controls that
 * overlap, are cut off, are too small, hold text that cannot fit, or are knobs without a name.
 * check starts at the view and walk goes down through the visible children, both adding to one
 * list. Nothing is painted for this: drawnText derives the text, font and area from the control's
 * type, and textFits measures them. Pieces that JUCE builds inside a composite control are left to
 * that control. Apart from the checks, writeContactSheet tiles pictures into one PNG.
 */
#include "LayoutCheck.h"

#include "support/Snapshot.h"
#include "ui/BW_Combobox.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"

#include <cxxabi.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace gltest
{
namespace
{
juce::String className (const juce::Component& c)
{
    int status = 0;
    // typeid on a reference gives the object's real class. The demangler returns memory from
    // malloc, so it is released with free, and if it fails the mangled name is used instead.
    std::unique_ptr<char, void (*) (void*)> name (
        abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (typeid (c).name());
}

/** The component's name, else its class; with its parent's for context. */
juce::String nameOf (const juce::Component& c)
{
    auto own = c.getName().isNotEmpty() ? c.getName() : className (c);
    // A control named Pan in a parent named Mixer reads "Mixer / Pan".
    if (auto* parent = c.getParentComponent())
        return (parent->getName().isNotEmpty() ? parent->getName() : className (*parent)) + " / " + own;
    return own;
}

// The name without the parent's, as the list of deliberate overlaps is compared with it exactly.
juce::String plainName (const juce::Component& c)
{
    return c.getName().isNotEmpty() ? c.getName() : className (c);
}

/** Parts of a composite JUCE control (a combo box's label, a scroll bar's buttons, a
    slider's text box, the editor of a label): checked as the control they belong to. */
bool isInnerPart (const juce::Component& c)
{
    // Looks at all ancestors and not just the parent, since parts nest: a label's editor may sit
    // inside a slider's text box. The component itself is not tested, so a slider standing alone
    // is no inner part.
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<const juce::ComboBox*> (p) != nullptr ||
            dynamic_cast<const juce::ScrollBar*> (p) != nullptr ||
            dynamic_cast<const juce::Slider*> (p) != nullptr ||
            dynamic_cast<const juce::TextEditor*> (p) != nullptr ||
            dynamic_cast<const juce::Label*> (p) != nullptr ||
            dynamic_cast<const BW_IconComboBox*> (p) != nullptr)
            return true;
    return false;
}

bool isKnob (const juce::Component& c)
{
    // A JUCE slider directly inside a BW_Slider is left out, so the pair counts as one knob and a
    // missing name is reported once.
    return dynamic_cast<const BW_Slider*> (c.getParentComponent()) == nullptr &&
           (dynamic_cast<const juce::Slider*> (&c) != nullptr ||
            dynamic_cast<const BW_Slider*> (&c) != nullptr);
}

juce::String tooltipOf (const juce::Component& c)
{
    // getTooltip is not const in JUCE, hence the cast.
    if (auto* client = dynamic_cast<const juce::TooltipClient*> (&c))
        return const_cast<juce::TooltipClient*> (client)->getTooltip();
    return {};
}

/** True when the knob shows its name: a tooltip, its own caption, or a label attached to it. */
bool knobIsNamed (const juce::Component& c)
{
    if (tooltipOf (c).isNotEmpty())
        return true;
    // A caption names the knob while it shows the name, not a value.
    if (auto* slider = dynamic_cast<const BW_Slider*> (&c))
        if (auto* label = slider->label.get())
            return label->isVisible() && !label->getBounds().isEmpty() && label->displayName.isNotEmpty() &&
                   label->getText() == label->displayName;
    // JUCE puts an attached label into the same parent as its component, so looking through the
    // siblings is enough.
    if (auto* parent = c.getParentComponent())
        for (auto* sibling : parent->getChildren())
            if (auto* label = dynamic_cast<const juce::Label*> (sibling))
                if (label->getAttachedComponent() == &c && label->isVisible() &&
                    label->getText().isNotEmpty())
                    return true;
    return false;
}

// Greedy wrapping at spaces. With a width of 50, "Loop Roll" at exactly 50 stays on one line and
// the next word starts another. A single word wider than the width is kept whole on its own line,
// and the caller has to judge it.
std::vector<juce::String> wrapLines (const juce::String& text, const juce::Font& font, float width)
{
    std::vector<juce::String> lines;
    juce::String line;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        const auto candidate = line.isEmpty() ? word : line + " " + word;
        if (line.isNotEmpty() && font.getStringWidthFloat (candidate) > width)
        {
            lines.push_back (line);
            line = word;
        }
        else
        {
            line = candidate;
        }
    }
    if (line.isNotEmpty())
        lines.push_back (line);
    return lines;
}
} // namespace

juce::String LayoutFinding::describe() const
{
    auto text = view + ": " + rule + ": " + component + " " + bounds.toString();
    // The second bounds are printed only along with a second name, so a finding that has bounds
    // but no name, such as "outside the view", shows those of the control alone.
    if (other.isNotEmpty())
        text << " and " << other << " " << otherBounds.toString();
    return text;
}

bool LayoutCheck::isInteractive (const juce::Component& c)
{
    // Comes first because a scroll bar's buttons are real juce::Button objects and would otherwise
    // pass the test below.
    if (isInnerPart (c))
        return false;
    return dynamic_cast<const juce::Button*> (&c) != nullptr ||
           dynamic_cast<const juce::Slider*> (&c) != nullptr ||
           dynamic_cast<const juce::ComboBox*> (&c) != nullptr ||
           dynamic_cast<const juce::TextEditor*> (&c) != nullptr ||
           dynamic_cast<const BW_Button*> (&c) != nullptr || dynamic_cast<const BW_Slider*> (&c) != nullptr ||
           dynamic_cast<const BW_IconComboBox*> (&c) != nullptr;
}

// Fills out and returns true when the type is one whose drawing is known here; false means there
// is nothing to measure, not that the text fits. The area is in the component's own coordinates.
bool LayoutCheck::drawnText (const juce::Component& c, DrawnText& out)
{
    // A caption is let through even as part of a slider, since its name has to fit like other
    // text.
    if (isInnerPart (c) && dynamic_cast<const NameAndValueLabel*> (&c) == nullptr)
        return false;
    const int w = c.getWidth(), h = c.getHeight();
    if (auto* toggle = dynamic_cast<const juce::ToggleButton*> (&c))
    {
        // The font is three quarters of the height, up to 12: a height of 12 gives 9, and from 16
        // on it stays at 12.
        out = {toggle->getButtonText(), juce::Font (juce::jmin ((float)h * 0.75f, 12.0f)), {0, 0, w, h}, 10};
        return true;
    }
    if (auto* button = dynamic_cast<const juce::TextButton*> (&c))
    {
        auto& b = const_cast<juce::TextButton&> (*button);
        out = {button->getButtonText(), b.getLookAndFeel().getTextButtonFont (b, h), {4, 4, w - 8, h - 8}, 2};
        // The look draws no text on a button under 12 pixels.
        if (w < 12 || h < 12)
            out.area = {};
        return true;
    }
    if (auto* caption = dynamic_cast<const NameAndValueLabel*> (&c))
    {
        // A tall, narrow slider turns its caption a quarter turn.
        if ((float)h >= 1.5f * (float)w && (caption->slider == nullptr || !caption->slider->forceKnob))
            return false;
        // Measures the name even while the caption shows a value. The line limit is one per pixel
        // of inner height, so in practice the height decides and not the count.
        out = {caption->displayName, caption->getFont(), {3, 3, w - 6, h - 6}, juce::jmax (1, h - 6)};
        return true;
    }
    if (auto* label = dynamic_cast<const juce::Label*> (&c))
    {
        // While it is edited, the text on show belongs to the editor and not to the label.
        if (label->isBeingEdited())
            return false;
        // Zero stands for JUCE's default scale and does not mean that text may be squeezed to
        // nothing.
        const float scale = label->getMinimumHorizontalScale();
        out = {label->getText(),
               label->getFont(),
               {3, 3, w - 6, h - 6},
               juce::jmax (1, h - 6),
               scale > 0.0f ? scale : juce::Font::getDefaultMinimumHorizontalScaleFactor()};
        return true;
    }
    if (auto* button = dynamic_cast<const BW_Button*> (&c))
    {
        // The parameter supplies the name, so without one there is no text to measure.
        if (button->param == nullptr || button->param->getParamObject() == nullptr)
            return false;
        if (button->drawsIcon())
            return false;
        // The margin is a fifth of the shorter side: at 50 by 20 it is 4, which gives an area of
        // 46 by 16 starting at (2, 2).
        const int m = juce::jmin (h / 5, w / 5);
        // The short text wins when there is one; otherwise the parameter's name is asked for at no
        // more than 10 characters.
        const auto text =
            button->getShortText().isNotEmpty() ? button->getShortText() : button->param->getName (10);
        out = {text, juce::Font(), {m / 2, m / 2, w - m, h - m}, 1};
        if (w <= 9 || h <= 9)
            out.area = {};
        return true;
    }
    return false;
}

// Tries one line first, squeezed down to the minimum scale, and then wrapped lines. Heights are
// held against the whole component and not the inset area, with half a pixel of tolerance.
bool LayoutCheck::textFits (const DrawnText& t, int componentHeight)
{
    const auto text = t.text.trim();
    if (text.isEmpty())
        return true;
    // drawnText hands over an empty area for a button too small to show text, and this is what
    // turns it into a finding.
    if (t.area.getWidth() <= 0 || t.area.getHeight() <= 0)
        return false;
    const float width = (float)t.area.getWidth();
    const float lineHeight = t.font.getHeight();
    // With an area 52 wide and a scale of 0.7, text 70 wide shrinks to 49 and fits, while text 80
    // wide would still need 56 and goes on to wrapping.
    if (t.font.getStringWidthFloat (text) * t.minimumScale <= width)
        return lineHeight <= (float)componentHeight + 0.5f;
    if (t.maxLines < 2 || !text.containsChar (' '))
        return false;
    // Lines are broken at the unsqueezed width, so only a single long word can exceed it, and that
    // word may still be squeezed to the minimum scale.
    const auto lines = wrapLines (text, t.font, width);
    for (const auto& line : lines)
        if (t.font.getStringWidthFloat (line) * t.minimumScale > width)
            return false;
    // Two lines of a 12 pixel font need 24, so a component 24 high passes and one 23 high does
    // not.
    return (int)lines.size() <= t.maxLines &&
           lineHeight * (float)lines.size() <= (float)componentHeight + 0.5f;
}

bool LayoutCheck::isDeliberate (const juce::String& view, const juce::String& a, const juce::String& b) const
{
    // An entry without a view holds for all views, otherwise the view's name only has to begin
    // with it. The two control names match in either order.
    for (const auto& o : overlaps)
        if ((juce::String (o.view).isEmpty() || view.startsWith (o.view)) &&
            ((a == o.first && b == o.second) || (a == o.second && b == o.first)))
            return true;
    return false;
}

// Compares only the direct children of one parent. Deeper levels are covered because walk calls
// this again for the components it visits.
void LayoutCheck::findOverlaps (juce::Component& view, juce::Component& parent, const juce::String& viewName,
                                std::vector<LayoutFinding>& out) const
{
    const auto inView = [&] (const juce::Component& x) { return view.getLocalArea (&x, x.getLocalBounds()); };
    juce::Array<juce::Component*> controls;
    for (auto* child : parent.getChildren())
        if (child->isVisible() && !child->getBounds().isEmpty() && isInteractive (*child))
            controls.add (child);
    // Starting j after i visits a pair once and never compares a control with itself. Controls
    // that merely touch, such as one ending at x 50 and one starting there, do not intersect.
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
        {
            auto* a = controls[i];
            auto* b = controls[j];
            if (a->getBoundsInParent().intersects (b->getBoundsInParent()) &&
                !isDeliberate (viewName, plainName (*a), plainName (*b)))
                out.push_back (
                    {viewName, "overlapping controls", nameOf (*a), nameOf (*b), inView (*a), inView (*b)});
        }
}

std::vector<LayoutFinding> LayoutCheck::check (juce::Component& view, const juce::String& viewName) const
{
    std::vector<LayoutFinding> out;
    // Needed here because walk is called for the children only and so never compares the view's
    // direct children. The view's own size and text are not judged.
    findOverlaps (view, view, viewName, out);
    for (auto* child : view.getChildren())
        if (child->isVisible())
            walk (view, *child, viewName, false, out);
    return out;
}

void LayoutCheck::walk (juce::Component& view, juce::Component& c, const juce::String& viewName,
                        bool inViewport, std::vector<LayoutFinding>& out) const
{
    // Leaves out the tooltip window with all its children, as it floats above the layout.
    if (dynamic_cast<juce::TooltipWindow*> (&c) != nullptr)
        return;
    auto* parent = c.getParentComponent();
    const auto inView = [&] (const juce::Component& x) { return view.getLocalArea (&x, x.getLocalBounds()); };
    // Positions are compared and reported in the view's coordinates, whatever the depth of the
    // control.
    const auto place = inView (c);
    const bool interactive = isInteractive (c);

    DrawnText text;
    // This also decides about controls of no size: the return below leaves out their children too,
    // while an unplaced label with text goes on and fails the text check.
    const bool hasText = drawnText (c, text) && text.text.trim().isNotEmpty();
    // A control of no size is not shown (a switch left out of a row); a caption of no size
    // is one never placed.
    if (c.getBounds().isEmpty() && !(hasText && dynamic_cast<const juce::Label*> (&c) != nullptr))
        return;

    // A plain container is not reported itself, but its children are still walked further down.
    if (interactive || hasText)
    {
        // Every ancestor clips: the control must lie inside each of them and the view.
        if (parent != nullptr && !parent->getLocalBounds().contains (c.getBoundsInParent()))
            out.push_back (
                {viewName, "outside its parent", nameOf (c), plainName (*parent), place, inView (*parent)});
        else if (!inViewport)
        {
            // One finding per control is enough: the search ends at the first ancestor that cuts
            // it, and the view is tested only if none did. Inside a viewport this branch is
            // skipped, since content beyond the visible part can be scrolled to; the test against
            // the direct parent still applies there.
            bool cut = false;
            for (auto* a = parent; a != nullptr && a != &view && !cut; a = a->getParentComponent())
                if (!inView (*a).contains (place))
                {
                    out.push_back ({viewName, "cut by an enclosing panel", nameOf (c), plainName (*a), place,
                                    inView (*a)});
                    cut = true;
                }
            if (!cut && !view.getLocalBounds().contains (place))
                out.push_back ({viewName, "outside the view", nameOf (c), {}, place, view.getLocalBounds()});
        }
    }
    if (interactive && (c.getWidth() < minimumControlSize || c.getHeight() < minimumControlSize))
        out.push_back ({viewName,
                        "smaller than " + juce::String (minimumControlSize) + " px",
                        nameOf (c),
                        {},
                        place,
                        {}});
    if (hasText && !textFits (text, c.getHeight()))
        out.push_back (
            {viewName,
             "text \"" + text.text + "\" does not fit (font " + juce::String (text.font.getHeight(), 1) + ")",
             nameOf (c),
             {},
             place,
             {}});
    if (interactive && isKnob (c) && !knobIsNamed (c))
        out.push_back ({viewName, "knob without a name or tooltip", nameOf (c), {}, place, {}});

    // Runs for plain containers as well, because controls may overlap inside a component that is
    // not a control.
    findOverlaps (view, c, viewName, out);

    // Once set, this holds for everything below. The viewport itself was tested above with the old
    // value, so it must lie fully inside its own ancestors.
    const bool viewport = inViewport || dynamic_cast<juce::Viewport*> (&c) != nullptr;
    for (auto* child : c.getChildren())
        if (child->isVisible())
            walk (view, *child, viewName, viewport, out);
}

juce::Image writeContactSheet (const std::vector<std::pair<juce::String, juce::Image>>& pictures,
                               const juce::String& name, int cell)
{
    constexpr int columns = 5, caption = 16, gap = 6;
    // Rounds up: 11 pictures in 5 columns give (11 + 4) / 5 = 3 rows. An empty list still gets one
    // row, so the image has a height.
    const int rows = juce::jmax (1, ((int)pictures.size() + columns - 1) / columns);
    juce::Image sheet (juce::Image::RGB, columns * (cell + gap) + gap, rows * (cell + caption + gap) + gap,
                       true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::darkgrey);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        // With a cell of 200, picture 7 falls in column 2 and row 1, at x = 6 + 2 * 206 = 418 and
        // y = 6 + 222 = 228.
        const int x = gap + (int)(i % columns) * (cell + gap);
        const int y = gap + (int)(i / columns) * (cell + caption + gap);
        g.setColour (juce::Colours::white);
        g.setFont (12.0f);
        g.drawText (pictures[i].first, x, y, cell, caption, juce::Justification::centredLeft, true);
        const auto& image = pictures[i].second;
        // The caption is already drawn, so an invalid picture leaves a named gap in the sheet and
        // the others keep their places.
        if (!image.isValid())
            continue;
        const auto area = juce::Rectangle<int> (x, y + caption, cell, cell).toFloat();
        // Pictures are only ever made smaller, and sit at the top left: 400 by 100 becomes 200 by
        // 50 in a cell of 200, while one of 80 by 40 stays as it is.
        g.drawImageTransformed (image, juce::RectanglePlacement (juce::RectanglePlacement::xLeft |
                                                                 juce::RectanglePlacement::yTop |
                                                                 juce::RectanglePlacement::onlyReduceInSize)
                                           .getTransformToFit (image.getBounds().toFloat(), area));
    }
    auto file = outputFolder().getChildFile (name + ".png");
    // A FileOutputStream writes at the end of an existing file, so an older sheet must go first or
    // the new data would be added behind it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (sheet, stream);
    // Returned even when the file could not be opened, so the caller has the picture in either
    // case.
    return sheet;
}
} // namespace gltest
