#pragma once

#include "Style.h"

#include <optional>
#include <vector>

/** The icon set as data: one row per icon of StyleSheet, each with its outline as SVG path
    data and the colours and stroke thickness it is drawn with. StyleSheet::buildIcons applies
    the rows in order. Message thread only.
*/
namespace StyleIcons
{
/** The scheme colours that some icons are drawn in. */
struct Scheme
{
    juce::Colour text, base, highlight, light;
};

/** How a closed outline is filled. */
enum class Winding
{
    nonZero,
    evenOdd
};

/** What buildIcons sets on one icon. Properties left empty keep what the drawable had from
    construction. */
struct Spec
{
    juce::DrawablePath StyleSheet::*icon;
    std::optional<juce::Colour> stroke, fill;
    std::optional<float> thickness;
    /** SVG path data in absolute commands, each M followed by an explicit L (JUCE's parser reads
        bare points after an M as relative); nullptr for the dollar and the noise icons, whose
        outlines are made by outlineOf. */
    const char* outline;
    Winding winding = Winding::nonZero;
};

/** One row per icon, in the icons' declaration order, the scheme icons coloured from scheme. */
std::vector<Spec> table (const Scheme& scheme);

/** The outline of a row: its path data parsed; for the dollar icon the glyph "$" of typeface
    (JUCE's default face when null) at height 25; for the noise icon a new random line
    200 x 100 at every call. */
juce::Path outlineOf (const Spec& spec, const juce::Typeface::Ptr& typeface);
} // namespace StyleIcons
