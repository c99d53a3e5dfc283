#pragma once

#include <juce_core/juce_core.h>

/** Where the local copies of store and web-service assets lie: below the downloads folder
    (downloadDirectory) at the path of their URL. Nothing here touches the network or
    creates files; every call looks at the disk again. Any thread.
*/

/** Normalises a path text: backslashes to "/", then each doubled "/" to one (one pass),
    then each "C:/" to "/".
*/
juce::String cleanFilePath (juce::String path);

/** The local file of an asset URL. For a preview ("..._p.mp3") the first existing full-quality
    copy of the same stem (".wav", ".aif", ".aiff", ".flac", ".mp3") is preferred. Returns an
    empty juce::File when the URL's path is refused (see gl::online::localFileForURL).
*/
juce::File get_CM_Path_From_URL (juce::URL url);

namespace gl::online
{
/** The one URL-to-file mapping: the URL's path without its query, cleaned (cleanFilePath),
    then unescaped, resolved below folder. Refused, giving an empty juce::File: a URL without
    a path, an escaped NUL ("%00"), an empty, "." or ".." segment, a segment starting with "~", a backslash or
   a control character after unescaping, and any result that would not lie strictly inside folder.
*/
juce::File localFileForURL (const juce::URL& url, const juce::File& folder);

/** folder joined with the relative path (segments split at "/"), under the same rules as
    localFileForURL; an empty juce::File when refused.
*/
juce::File safeChildFile (const juce::File& folder, const juce::String& relativePath);

/** True when name can be one file or folder name: not empty, not "." or "..", no "/" or
    "\\", no control character, not starting with "~".
*/
bool isSafeFileName (const juce::String& name);
/** Why name cannot be one file or folder name (as isSafeFileName), for a message: "it is
    empty", "it names a folder" ...; empty when it can. */
juce::String fileNameProblem (const juce::String& name);
} // namespace gl::online
