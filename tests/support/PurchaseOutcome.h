#pragma once

#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace gltest
{
/** Starts a purchase with buy (which passes the completion on) and runs the message loop
    until its outcome arrives; false (and a test failure) when none arrives in time. */
inline bool purchaseOutcome (const std::function<void (API_Adaptor::PurchaseDone)>& buy,
                             int timeoutMs = 25000)
{
    auto outcome = std::make_shared<std::optional<bool>>();
    buy ([outcome] (bool owned) { *outcome = owned; });
    if (!runMessageLoopUntil ([&] { return outcome->has_value(); }, timeoutMs))
    {
        ADD_FAILURE() << "the purchase gave no outcome";
        return false;
    }
    return **outcome;
}
} // namespace gltest
