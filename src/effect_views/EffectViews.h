#pragma once

/** The effect chain's views as the effects hosts build them. */
namespace gl::effectviews
{
/** Adds the effects rack to the sample players' and the decks' control factories (wrapping
    the builders installed before, so call it after gl::panels::install), the players' rows
    and the decks' "fx" view. The application calls it at start-up. Message thread. */
void install();
} // namespace gl::effectviews
