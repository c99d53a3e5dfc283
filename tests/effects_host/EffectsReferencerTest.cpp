/*
 * Checks a handle that points at one effects host at a time and passes that host's change messages
 * to its own listeners. The messages travel through the message loop, so the counting helper runs
 * the loop around each step. Aiming at another host announces itself once, and a locked handle
 * stays where it is.
 */
#include <gtest/gtest.h>

#include "effects_host/EffectHost.h"
#include "support/ProcessorHarness.h"

namespace
{
struct Counter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

// The first run of the loop delivers messages left over from earlier steps; the count is cleared
// after it, so the result covers f alone.
int messagesAfter (const std::function<void()>& f, Counter& c)
{
    gltest::runMessageLoop (30);
    c.calls = 0;
    f();
    gltest::runMessageLoop (60);
    return c.calls;
}
} // namespace

TEST (EffectsReferencer, ForwardsOnlyTheCurrentHostsChanges)
{
    gltest::redirectWebService();
    EffectsHost a, b;
    EffectsReferencer::Ptr ref = new EffectsReferencer ("focused item");
    Counter counter;
    ref->addChangeListener (&counter);

    ref->setEffectsHost (&a);
    EXPECT_EQ (messagesAfter ([&] { a.sendChangeMessage(); }, counter), 1);

    EXPECT_EQ (messagesAfter ([&] { ref->setEffectsHost (&b); }, counter), 1) << "re-aiming is announced";
    EXPECT_EQ (ref->getEffectsHost(), &b);
    EXPECT_EQ (messagesAfter ([&] { a.sendChangeMessage(); }, counter), 0) << "old host";
    EXPECT_EQ (messagesAfter ([&] { b.sendChangeMessage(); }, counter), 1) << "new host";
    EXPECT_EQ (messagesAfter ([&] { ref->setEffectsHost (&b); }, counter), 0) << "same host";

    // The handle's parameters follow the host's master mix.
    b.getControlParameter (EffectsHost::mixIndex)->setPlainValue (25.0f);
    EXPECT_FLOAT_EQ (ref->getControlParameter (0)->getPlainValue(), 25.0f);
    ref->removeChangeListener (&counter);
}

TEST (EffectsReferencer, LockedIgnoresReAiming)
{
    EffectsHost a, b;
    EffectsReferencer ref;
    EXPECT_EQ (ref.name, "dynamic item");
    EXPECT_EQ (ref.getEffectsHost(), nullptr);
    ref.setEffectsHost (&a);
    ref.setLocked (true);
    ref.setEffectsHost (&b);
    EXPECT_EQ (ref.getEffectsHost(), &a);
    ref.setLocked (false);
    ref.setEffectsHost (&b);
    EXPECT_EQ (ref.getEffectsHost(), &b);
}

TEST (EffectsReferencer, ReadsNullAfterItsHostIsDeleted)
{
    // The handle outlives the host here and must then read null instead of keeping the old
    // address. Aiming it at null afterwards has to work as well.
    EffectsReferencer ref;
    {
        auto host = std::make_unique<EffectsHost>();
        ref.setEffectsHost (host.get());
        EXPECT_EQ (ref.getEffectsHost(), host.get());
    }
    EXPECT_EQ (ref.getEffectsHost(), nullptr);
    ref.setEffectsHost (nullptr);
    gltest::runMessageLoop (20);
}
