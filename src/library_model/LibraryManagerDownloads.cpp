/*
 * Runs requested downloads one at a time and sorts what arrives into the audio trees or the pack
 * installer. A request becomes a URL and a checked target in downloadQueue, and startNextDownload
 * moves the front entry into the api's single downloader. When that reports its end,
 * changeListenerCallback calls downloadFinished, which judges the file and starts the next
 * transfer. Archives pass through packQueue to one installer at a time, and their addresses stay
 * in takenPackAddresses until the matching answers are dropped.
 */
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "library_model/LibraryManager.h"
#include "online/OnlineSettings.h"
#include "online/StoreAssetPaths.h"

namespace
{
/** Answers that the parts which asked for them read themselves. */
const char* const answersReadElsewhere[] = {"audioclip/search_audio/", "presets/get_preset/",
                                            "audioclip/get_audio_info/"};
/** Above this many answers the expired ones are dropped first. */
constexpr int answersBeforeExpiry = 10;

bool isReadElsewhere (const juce::String& address)
{
    // The whole address must match, so a longer one that merely begins with such a path is not
    // exempt.
    for (const auto* path : answersReadElsewhere)
        if (address == gl::online::webServiceURL (path).toString (false))
            return true;
    return false;
}

void refuse (const juce::URL& url, const char* why)
{
    juce::Logger::writeToLog ("Library download refused (" + juce::String (why) +
                              "): " + API_Adaptor::addressOf (url));
}
} // namespace

void LibraryManager::downloadFile (juce::URL url)
{
    downloadFile (std::move (url), {});
}

void LibraryManager::downloadFile (juce::URL url, juce::String subPath, Downloader*)
{
    downloadFile (std::move (url), std::move (subPath));
}

void LibraryManager::downloadFile (juce::URL url, juce::String subPath)
{
    if (!juce::URL::isProbablyAWebsiteURL (url.toString (false)))
        return refuse (url, "not a web address");
    // Both branches yield an empty File for a path they refuse, which the next test catches before
    // anything is queued.
    const auto target = subPath.isEmpty() ? gl::online::localFileForURL (url, downloadDirectory)
                                          : gl::online::safeChildFile (downloadDirectory, subPath);
    if (target == juce::File())
        return refuse (url, "no usable path");
    downloadQueue.push_back ({std::move (url), target});
    startNextDownload();
}

void LibraryManager::startNextDownload()
{
    auto& downloader = api.downloader;
    // Only refused entries keep the loop going, since a started transfer sets downloadRunning.
    // With three entries whose first target is a folder, the first is logged and dropped, the
    // second starts and the third waits for downloadFinished.
    while (!downloadRunning && !downloadQueue.empty() && !downloader.isThreadRunning() &&
           !downloader.isTimerRunning())
    {
        auto next = std::move (downloadQueue.front());
        downloadQueue.pop_front();
        if (next.target.isDirectory())
        {
            refuse (next.url, "a folder stands at the target");
            continue;
        }
        bool replace = false;
        if (next.target.existsAsFile())
        {
            // Being openable by a registered audio format decides whether a file is kept. An
            // existing ".zip" yields no reader, so replace becomes true and the archive can be
            // fetched again.
            std::unique_ptr<juce::AudioFormatReader> audio (formatManager.createReaderFor (next.target));
            replace = audio == nullptr;
        }
        if (!downloadDirectory.createDirectory())
        {
            refuse (next.url, "the downloads folder cannot be made");
            continue;
        }
        currentDownload = std::move (next);
        downloadRunning = true;
        downloader.downloadUrl = currentDownload.url;
        downloader.targetFile = currentDownload.target;
        downloader.replaceExisting = replace;
        downloader.triggerDownload();
    }
}

void LibraryManager::downloadFinished()
{
    auto& downloader = api.downloader;
    // Without a queued download in progress, the address and target come from the downloader
    // itself, so a transfer started directly on it is judged too.
    const auto finished =
        downloadRunning ? currentDownload : Download{downloader.downloadUrl, downloader.targetFile};
    // Must be cleared before startNextDownload below, whose loop does nothing while it is set.
    downloadRunning = false;

    auto target = finished.target;
    if (target != juce::File() && target.getFileExtension() == ".zip")
    {
        // An archive that is waiting or being unpacked is not queued a second time.
        const bool taken = std::find (packQueue.begin(), packQueue.end(), target) != packQueue.end() ||
                           (installer != nullptr && installer->archive == target);
        if (downloader.arrivedWhole && target.existsAsFile() && !taken)
        {
            takenPackAddresses.addIfNotAlreadyThere (finished.url.toString (true));
            packQueue.push_back (target);
            installNextPack();
        }
    }
    else if (target != juce::File() && addAudio (target, true).isValid())
    {
        // addAudio returns a detached copy for a new file, so the property has to be set on the
        // library's own node, looked up by path.
        if (auto item = getItemWithPath (target.getFullPathName()); item.isValid())
            item.setProperty ("onlineLocation", finished.url.toString (true), nullptr);
        save();
    }
    // Reached whatever the outcome, so a failed transfer does not hold up the queue.
    startNextDownload();
}

void LibraryManager::installNextPack()
{
    // A non-null installer marks an install in progress; the result callback clears it and calls
    // this method again for the next archive.
    if (installer != nullptr || packQueue.empty())
        return;
    auto archive = packQueue.front();
    packQueue.pop_front();
    installer = std::make_unique<gl::library::PackInstaller> (
        archive, appDir, packLimits,
        [this] (juce::Result result)
        {
            if (result.failed())
                juce::Logger::writeToLog ("Pack install failed: " + result.getErrorMessage());
            gl::showMessage (result.wasOk() ? "New Presets Installed" : "Install Failed");
            installer.reset();
            save();
            installNextPack();
        });
}

void LibraryManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &api.downloader)
    {
        // The downloader reports a transfer more than once; it is judged when it has ended.
        if (!api.downloader.isThreadRunning() && !api.downloader.isTimerRunning())
            downloadFinished();
        return;
    }
    if (source != &api)
    {
        sendChangeMessage();
        return;
    }

    // Expiry already runs at exactly ten answers; nine are left alone.
    if (api.responses.size() >= answersBeforeExpiry)
        api.removeOldResponses();
    juce::Array<API_Adaptor::Response> answers;
    {
        // The lock covers just the copying, and the loop below walks the copy, so removing answers
        // from the api does not shift its indices.
        const juce::ScopedLock hold (api.responses.getLock());
        answers.addArray (api.responses);
    }
    if (answers.isEmpty())
        return;
    for (int i = answers.size(); --i >= 0;)
    {
        const auto& answer = answers.getReference (i);
        if (answer.responseText != "downloaded" ||
            isReadElsewhere (API_Adaptor::addressOf (answer.requestUrl)))
            continue;
        // Matched with the URL's parameters included, the same form downloadFinished stored.
        if (takenPackAddresses.contains (answer.requestUrl.toString (true)))
        {
            api.removeResponse (answer);
            takenPackAddresses.removeString (answer.requestUrl.toString (true));
        }
        api.removeOldResponses();
    }
    sendChangeMessage();
}
