#include "online/BackgroundCall.h"

namespace gl::online
{
namespace
{
constexpr int poolThreads = 4;
constexpr int shutdownWaitMs = 1500;

/** The pool; deleted with the other DeletedAtShutdown objects, cancelling what still runs. */
class ServiceCallPool : public juce::DeletedAtShutdown
{
public:
    ServiceCallPool() : pool (poolThreads) {}
    ~ServiceCallPool() override
    {
        pool.removeAllJobs (true, shutdownWaitMs);
        clearSingletonInstance();
    }

    juce::ThreadPool pool;

    JUCE_DECLARE_SINGLETON (ServiceCallPool, false)
};

JUCE_IMPLEMENT_SINGLETON (ServiceCallPool)
} // namespace

void runInBackground (std::function<void()> work)
{
    ServiceCallPool::getInstance()->pool.addJob (std::move (work));
}

} // namespace gl::online
