#pragma once

/** The panels the effects hosts build by index. */
namespace gl::panels
{
/** Installs the sample players' and the decks' control factories. The application calls it
    at start-up; without it every host builds none. Message thread. */
void install();
} // namespace gl::panels
