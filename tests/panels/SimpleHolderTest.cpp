/*
 * Checks that a holder opens at its child's size and, once laid out, insets the child by 4 pixels
 * on each side.
 */
#include "panels/SimpleHolder.h"

#include <gtest/gtest.h>

TEST (SimpleHolderTest, TakesItsChildsSizeAndShowsItInsideABorder)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> child;
    };
    // An 8 by 8 child leaves 8 - 2 x 4 = 0 pixels each way.
    const Case cases[] = {{200, 100, {4, 4, 192, 92}}, {90, 100, {4, 4, 82, 92}}, {8, 8, {4, 4, 0, 0}}};
    for (const auto& c : cases)
    {
        auto* child = new juce::Component ("child");
        child->setSize (c.w, c.h);
        SimpleHolder holder (child);
        EXPECT_EQ (holder.getBounds().withZeroOrigin(), juce::Rectangle<int> (c.w, c.h)) << c.w << "x" << c.h;
        holder.resized();
        EXPECT_EQ (child->getBounds(), c.child) << c.w << "x" << c.h;
        EXPECT_TRUE (child->isVisible());
        EXPECT_EQ (child->getParentComponent(), &holder);
    }
}
