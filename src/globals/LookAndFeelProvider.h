#pragma once

namespace juce
{
class DrawablePath;
}

namespace gl
{
/** The icons the processor framework gives its own parameters. */
enum class FrameworkIcon
{
    power,
    live,
    mute
};

/** What the libraries below the look-and-feel ask of it. The look-and-feel library installs
    its implementation at start-up; until then the free functions below do nothing.
    Message thread. */
class LookAndFeelProvider
{
public:
    virtual ~LookAndFeelProvider() = default;

    /** Makes the program's look-and-feel JUCE's default when the default is not one. */
    virtual void installLookAndFeel() = 0;
    /** The icon as the look-and-feel draws it, or nullptr. Copy it; do not keep the pointer. */
    virtual const juce::DrawablePath* getIcon (FrameworkIcon which) = 0;
};

/** Installs the provider used by the functions below (not owned; it must outlive its use).
    Message thread. */
void setLookAndFeelProvider (LookAndFeelProvider* provider);

/** The installed provider's installLookAndFeel; nothing without a provider. Message thread. */
void installLookAndFeel();

/** The installed provider's icon, or nullptr without a provider. Message thread. */
const juce::DrawablePath* findIcon (FrameworkIcon which);
} // namespace gl
