/*
 * Keeps one atomic pointer to the installed provider and forwards calls through it; each call
 * loads the pointer once, so the null test and the use see the same provider.
 */
#include "globals/LookAndFeelProvider.h"

#include <atomic>

namespace gl
{
namespace
{
std::atomic<LookAndFeelProvider*> installedProvider{nullptr};
}

void setLookAndFeelProvider (LookAndFeelProvider* provider)
{
    installedProvider.store (provider);
}

void installLookAndFeel()
{
    if (auto* p = installedProvider.load())
        p->installLookAndFeel();
}

const juce::DrawablePath* findIcon (FrameworkIcon which)
{
    auto* p = installedProvider.load();
    return p != nullptr ? p->getIcon (which) : nullptr;
}
} // namespace gl
