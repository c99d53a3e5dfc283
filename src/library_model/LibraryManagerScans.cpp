/*
 * Moves the audio files a scanner thread finds into the library trees in small message-thread
 * steps, and starts, queues and ends the scans. Batches arrive through handOverFound in
 * foundFiles, which foundMutex guards, and the async callback drains them through applyFound until
 * the queue is empty. scanRunning and scanWaiting keep scans from overlapping, and scanEnded
 * empties the queue before it saves.
 */
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "library_model/LibraryManager.h"

namespace
{
/** The most found files one message-thread step inserts. */
constexpr size_t foundPerStep = 256;
const juce::Identifier directoriesType ("directories");
} // namespace

void LibraryManager::FoundCall::handleAsyncUpdate()
{
    // Posting itself again instead of looping lets other messages run between steps: 600 waiting
    // files take steps of 256, 256 and 88.
    if (manager.applyFound (foundPerStep))
        triggerAsyncUpdate();
}

void LibraryManager::handOverFound (std::vector<gl::library::AudioFileFacts> files)
{
    {
        std::lock_guard<std::mutex> hold (foundMutex);
        for (auto& f : files)
            foundFiles.push_back (std::move (f));
    }
    // Several hand-overs may merge into one callback, which is enough because applyFound drains
    // the queue, not a single batch.
    foundCall.triggerAsyncUpdate();
}

size_t LibraryManager::pendingFound()
{
    std::lock_guard<std::mutex> hold (foundMutex);
    return foundFiles.size();
}

bool LibraryManager::applyFound (size_t maxItems)
{
    // Files are moved out under the mutex and inserted after its release, so the scanner thread
    // does not wait for tree work.
    std::vector<gl::library::AudioFileFacts> ready;
    bool more = false;
    {
        std::lock_guard<std::mutex> hold (foundMutex);
        const auto n = std::min (maxItems, foundFiles.size());
        ready.assign (std::make_move_iterator (foundFiles.begin()),
                      std::make_move_iterator (foundFiles.begin() + (long)n));
        foundFiles.erase (foundFiles.begin(), foundFiles.begin() + (long)n);
        more = !foundFiles.empty();
    }
    // The growth of each tree, not the number of files, says how many items to serialise: 10
    // samples before and 13 after gives 3.
    const int before[] = {samples.getNumChildren(), tracks.getNumChildren()};
    for (const auto& facts : ready)
        insertAudio (facts.file, facts.lengthInSamples, facts.sampleRate, false);
    // The new items' streams are made step by step, so the save at the scan's end stays short.
    serialiseLastItems (0, samples.getNumChildren() - before[0]);
    serialiseLastItems (1, tracks.getNumChildren() - before[1]);
    return more;
}

void LibraryManager::clearAudio()
{
    samples.removeAllChildren (nullptr);
    tracks.removeAllChildren (nullptr);
    const juce::ScopedLock hold (lock);
    uidCounter = gl::library::firstUid;
}

juce::StringArray LibraryManager::foldersToScan()
{
    juce::StringArray folders;
    for (const auto& dir : libraryTree.getChildWithName (directoriesType))
    {
        const auto path = dir.getProperty ("path").toString();
        // A stored path that is relative or does not exist now is left out of this scan but stays
        // in the tree.
        if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
            folders.add (path);
    }
    if (downloadDirectory.exists())
        folders.add (downloadDirectory.getFullPathName());
    return folders;
}

void LibraryManager::scanDirectory (juce::File& folder)
{
    auto dirs = libraryTree.getChildWithName (directoriesType);
    if (!dirs.isValid())
    {
        dirs = juce::ValueTree (directoriesType);
        libraryTree.appendChild (dirs, nullptr);
    }
    const auto path = folder.getFullPathName();
    if (!dirs.getChildWithProperty ("path", path).isValid())
        dirs.appendChild (juce::ValueTree ("dir", {{"path", path}}), nullptr);

    // Requests made during a scan merge into one follow-up scan, which reads the whole folder list
    // afresh.
    if (scanRunning)
        scanWaiting = true;
    else
        startScan();
}

void LibraryManager::startScan()
{
    scanWaiting = false;
    scanRunning = true;
    // Without this reset, the assignment below would build the new scanner while the old one still
    // existed.
    scanner.reset();
    scanner = std::make_unique<MyScanner> (foldersToScan(), *this);
    scanner->launchThread (juce::Thread::Priority::normal);
}

void LibraryManager::scanEnded()
{
    // Takes in what the async callback has not reached yet, so that the save holds every file
    // found.
    while (applyFound (foundPerStep))
    {
    }
    save();
    gl::showMessage ("Scan Complete");
    scanRunning = false;
    if (!scanWaiting)
        return;
    // The waiting scan starts from the message loop, once this scanner's own callback has returned.
    juce::WeakReference<LibraryManager> self (this);
    // Set again before the callback runs, so that a scanDirectory call in between just queues and
    // does not start a second scan.
    scanRunning = true;
    juce::MessageManager::callAsync (
        [self]
        {
            if (auto* library = self.get())
                library->startScan();
        });
}
