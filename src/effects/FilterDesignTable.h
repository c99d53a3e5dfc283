#pragma once

#include "dsp_filters/Filter.h"

#include <memory>
#include <span>

/** The filter effects' choice of design by two numbers: a family (1 "RBJ Biquad" to 8
    "Custom") and a type within it (1 low pass, 2 high pass, 3 RBJ band pass 1, 4 band pass,
    5 band stop, 6 low shelf, 7 high shelf, 8 band shelf, 9 RBJ all pass; family 8 uses 1 and 2
    for its two-pole and one-pole designs). The menus that offer the pairs and the designs they
    build are data here. Any thread; building a design allocates. */
namespace FilterDesignTable
{
constexpr int numFamilies = 8;

/** One item of a type menu: its item id (the type number) and its text. */
struct TypeItem
{
    int type;
    const char* text;
};

/** A design built twice: `shadow`, one channel in direct form II, which the message thread keeps
    for carrying settings over and for display; `installed`, two channels in direct form I whose
    parameter changes glide, which the audio thread processes with. The shadow's parameter values
    are set first; the installed form takes them, once, when it is installed. */
struct DesignPair
{
    std::unique_ptr<Dsp::Filter> shadow;
    std::unique_ptr<Dsp::Filter> installed;

    explicit operator bool() const noexcept { return shadow != nullptr && installed != nullptr; }
};

/** The family menu's text of family ("RBJ Biquad" to "Custom"); null outside 1 to 8. */
const char* familyName (int family) noexcept;

/** The type menu of family, in menu order; empty outside 1 to 8. Family 6's Bessel low shelf is
    built by create but offered by no menu. */
std::span<const TypeItem> typeMenu (int family) noexcept;

/** True when the pair stands for a design. */
bool hasDesign (int family, int type) noexcept;

/** The design of the pair, the shadow at its defaults (designed), the installed form gliding
    over transitionSamples and not yet given values; empty for a pair without a design. */
DesignPair create (int family, int type, int transitionSamples);

/** The Butterworth shelf of order at most 2 of kind (low, high or band shelf), as create builds
    designs; empty for any other kind. */
DesignPair createOrderTwoShelf (Dsp::DesignKind kind, int transitionSamples);
} // namespace FilterDesignTable
