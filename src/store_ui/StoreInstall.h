#pragma once

class InternalPlugin;

/** The store pages, offered to the libraries below through their hooks. */
namespace gl::store
{
/** Installs the store pages into the hooks of the libraries below. The application calls it
    at start-up and the tests in their main. Message thread. */
void install();

/** Opens the preset browser of processor in a settings window titled with its name and
    " Presets" on an overlay. Message thread. */
void openPresetBrowser (InternalPlugin& processor);
} // namespace gl::store
