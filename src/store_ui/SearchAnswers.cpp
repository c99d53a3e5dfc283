/*
 * Matches an answer of the web client to a service path and decides whether it failed, checking
 * the status before it spends time parsing the text.
 */
#include "SearchAnswers.h"

#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"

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
