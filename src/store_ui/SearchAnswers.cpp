#include "SearchAnswers.h"

#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"

namespace
{
/** Responses beyond which expired ones are dropped before the list is read. */
constexpr int responsesBeforeExpiry = 10;
} // namespace

juce::Array<API_Adaptor::Response> gl::store::copyResponses (API_Adaptor& client)
{
    if (client.responses.size() >= responsesBeforeExpiry)
        client.removeOldResponses();
    juce::Array<API_Adaptor::Response> copy;
    const juce::ScopedLock hold (client.responses.getLock());
    copy.addArray (client.responses);
    return copy;
}

bool gl::store::answers (const API_Adaptor::Response& r, const char* path)
{
    return API_Adaptor::addressOf (r.requestUrl) == gl::online::webServiceURL (path).toString (false);
}

bool gl::store::isFailedAnswer (const API_Adaptor::Response& r)
{
    if (r.responseCode < 200 || r.responseCode > 299)
        return true;
    juce::ValueTree parsed{"response"};
    return !JsonToJuceReader().ReadJsonSynchronous (r.responseText, parsed);
}
