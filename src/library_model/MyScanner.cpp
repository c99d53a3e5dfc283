#include "library_model/MyScanner.h"

#include "library_model/AudioFileWalk.h"
#include "library_model/LibraryManager.h"

namespace
{
/** Files handed to the library at once, and the longest a found file waits for its batch. */
constexpr size_t batchFiles = 64;
constexpr juce::uint32 batchMs = 50;
/** The walk waits while this many found files wait for the message thread: memory stays
    bounded and a cancel stops the scan near what the library shows. */
constexpr size_t maxPendingFiles = 512;
constexpr int stopWaitMs = 10000;
constexpr int destructorWaitMs = 1000;
} // namespace

MyScanner::MyScanner (juce::StringArray foldersToWalk, LibraryManager& owner)
    : juce::ThreadWithProgressWindow ("Scanning ...", true, true, stopWaitMs),
      folders (std::move (foldersToWalk)), library (owner)
{
    if (auto* dialog = getAlertWindow())
        dialog->setAlwaysOnTop (true);
}

MyScanner::~MyScanner()
{
    stopThread (destructorWaitMs);
    if (auto* dialog = getAlertWindow())
    {
        dialog->exitModalState (0);
        dialog->setVisible (false);
    }
}

void MyScanner::run()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    gl::library::AudioFileWalk walk (folders, gl::library::audioWildcards (formats));

    std::vector<gl::library::AudioFileFacts> batch;
    auto lastHandOver = juce::Time::getMillisecondCounter();
    juce::File file;
    while (walk.next (file))
    {
        if (threadShouldExit())
            break;
        setStatusMessage (file.getFullPathName());
        gl::library::AudioFileFacts facts;
        if (gl::library::probeAudioFile (formats, file, facts))
            batch.push_back (std::move (facts));
        const auto now = juce::Time::getMillisecondCounter();
        if (batch.size() >= batchFiles || (!batch.empty() && now - lastHandOver >= batchMs))
        {
            while (library.pendingFound() >= maxPendingFiles && !threadShouldExit())
                wait (5);
            library.handOverFound (std::move (batch));
            batch.clear();
            lastHandOver = now;
        }
        setProgress (walk.getEstimatedProgress());
    }
    if (!batch.empty())
        library.handOverFound (std::move (batch));
}

void MyScanner::threadComplete (bool)
{
    library.scanEnded();
}
