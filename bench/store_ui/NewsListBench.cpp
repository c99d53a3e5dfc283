// The news page: an answer of 200 entries, each with a picture a loopback server serves, turned
// into items and laid out on the message thread (aim <= 50 ms per answer); then, while the
// pictures load, the extra threads and resident memory per item at their peak.
#include "BenchSetUp.h"
#include "globals/UserMessage.h"
#include "online/OnlineSettings.h"
#include "store_ui/NewsList.h"
#include "support/PictureFiles.h"
#include "support/TestWebServer.h"
#include "style/Style.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int numItems = 200;

/** A field of /proc/self/status ("Threads", "VmRSS" in kB), or 0. */
long statusField (const char* name)
{
    // Reads the file afresh on every call, because its values change while the pictures load. The
    // colon added to the name keeps a longer field name from matching. "VmRSS:   5120 kB" gives
    // 5120, as the number ends at the unit.
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith (juce::String (name) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return 0;
}

std::string pngBody (int index)
{
    // The hue steps through 17 values, so pictures 0 and 17 look the same. The PNG's length goes
    // to the string explicitly, since its bytes include zeros that would otherwise end the text.
    juce::Image image (juce::Image::RGB, 64, 64, true);
    juce::Graphics (image).fillAll (juce::Colour::fromHSV ((float)(index % 17) / 17.0f, 0.7f, 0.9f, 1.0f));
    const auto png = gltest::encodedPicture (image, juce::PNGImageFormat());
    return std::string ((const char*)png.getData(), png.getSize());
}

/** The list at the account page's size, its pictures on a loopback server. */
struct NewsSetUp
{
    NewsSetUp()
    {
        gl::setMessageHook ([] (const juce::String&) {});
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        gltest::TestWebServer::allowLoopbackHttp();
        for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                          gl::online::settingKeys::webSite})
            gl::DeploymentSettings::set (key, server.baseUrl());
        for (int i = 0; i < numItems; ++i)
        {
            const auto path = "/pictures/" + juce::String (i) + ".png";
            server.reply (path.toStdString(), gltest::Reply (200, pngBody (i), "image/png"));
            // The server knows the picture as "/pictures/7.png", while the URL is baseUrl() plus
            // "pictures/7.png", so baseUrl() has to end with a slash.
            pictures.add (juce::URL (server.baseUrl() + path.substring (1)));
            answer << (i > 0 ? "," : "") << R"({"news_image": ")" << pictures.getLast().toString (false)
                   << R"(", "headline": "Headline )" << i
                   << R"(", "body": "A body text long enough to wrap over two or three lines of the item.",)"
                   << R"( "action": "Read", "action_url": "https://example.com/news/)" << i << "\"}";
        }
        answer = "[" + answer + "]";
        // Made only now, when the style and the server addresses it may ask for are in place.
        list = std::make_unique<NewsList>();
        list->setSize (380, 382);
    }
    ~NewsSetUp()
    {
        // The list goes first, while the style and the server still exist. The default look and
        // feel is then cleared because sheet, a member, is destroyed only after this body has run.
        list.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        gl::setMessageHook ({});
    }

    /** Removes the cached pictures, so the next answer fetches every one. */
    void forgetPictures()
    {
        for (const auto& url : pictures)
            API_Adaptor::getImageCacheFile (url).deleteFile();
    }

    bool allPicturesShown() const
    {
        // Stops at the first item without a valid image. An empty list counts as shown, so the
        // caller checks the number of items separately.
        for (auto* item : list->items)
            if (!item->picture.picture.isValid())
                return false;
        return true;
    }

    // Declared first and so destroyed last: the shared state outlives the list and the server.
    juce::SharedResourcePointer<MySharedData> shared;
    StyleSheet sheet;
    gltest::TestWebServer server;
    juce::Array<juce::URL> pictures;
    juce::String answer;
    std::unique_ptr<NewsList> list;
};

void BM_RebuildAndLayOutANewsAnswerOfTwoHundredItems (benchmark::State& state)
{
    NewsSetUp setUp;
    auto& list = *setUp.list;
    const auto address = gl::online::webServiceURL ("marketing/get_news/").withParameter ("OS", "OSX");
    double seconds = 0.0;
    long peakThreads = 0, peakKilobytes = 0;
    for (auto _ : state)
    {
        setUp.forgetPictures();
        // Both readings come before the answer is handed over, so the peaks are growth over this
        // round's start and not totals for the process.
        const long threadsBefore = statusField ("Threads");
        const long kilobytesBefore = statusField ("VmRSS");
        list.webClient.saveResponse (address, setUp.answer, 200); // converted by the worker in the program
        const auto start = std::chrono::steady_clock::now();
        // A synchronous change message calls its listeners before it returns, so the timed span
        // holds the list's whole reaction but not the storing of the answer above.
        list.webClient.sendSynchronousChangeMessage();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (list.items.size() != numItems || list.getHeight() < numItems * 150)
            state.SkipWithError ("the answer was not shown");

        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        // The message loop runs in slices of 5 ms with a reading after each, so a peak shorter
        // than a slice can be missed. The peaks are kept over all rounds, and a round gives up
        // after 20 s.
        while (!setUp.allPicturesShown() && juce::Time::getMillisecondCounter() < deadline)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            peakThreads = std::max (peakThreads, statusField ("Threads") - threadsBefore);
            peakKilobytes = std::max (peakKilobytes, statusField ("VmRSS") - kilobytesBefore);
        }
        if (!setUp.allPicturesShown())
            state.SkipWithError ("the pictures did not arrive");
    }
    // The library's own time per iteration includes the wait for the pictures, hence this separate
    // sum: 0.15 s over 5 rounds gives 30 ms.
    state.counters["ms_per_answer"] = seconds / (double)state.iterations() * 1.0e3;
    state.counters["aim_ms"] = 50.0;
    state.counters["peak_threads_per_item"] = (double)peakThreads / numItems;
    state.counters["peak_kB_per_item"] = (double)peakKilobytes / numItems;
}
// The count is fixed because each round also waits for 200 pictures, which would otherwise steer
// the library's choice of iterations.
BENCHMARK (BM_RebuildAndLayOutANewsAnswerOfTwoHundredItems)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
