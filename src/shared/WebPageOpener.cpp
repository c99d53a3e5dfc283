/*
 * Decides whether an address may go to the browser and starts the program that shows it. The
 * public open method asks isOpenable first, then passes the parsed address to the installed
 * launcher, or to xdg-open when none is set. That default runs through startReaped, which spawns a
 * child process and leaves waiting for its end to a detached thread, so the caller is not held up
 * while the browser runs.
 */
#include "shared/WebPageOpener.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
// The function-local static is built on first use, so setLauncher and open share one launcher
// whatever the order of static initialisation.
WebPageOpener::Launcher& installedLauncher()
{
    static WebPageOpener::Launcher launcher;
    return launcher;
}

bool hasSpaceOrControl (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || juce::CharacterFunctions::isWhitespace (c))
            return true;
    }
    return false;
}

/** What the log may show of a refused address: no query, printable characters only. */
juce::String loggable (const juce::String& address)
{
    auto shown = address.upToFirstOccurrenceOf ("?", false, false);
    juce::String out;
    for (auto p = shown.getCharPointer(); !p.isEmpty(); ++p)
        out << (*p < 0x20 || *p == 0x7f ? juce::juce_wchar ('?') : *p);
    return out.substring (0, 200);
}

void openWithXdg (const juce::URL& url)
{
    if (WebPageOpener::startReaped ({"xdg-open", url.toString (true)}) == 0)
        juce::Logger::writeToLog ("Could not start xdg-open for a web page");
}
} // namespace

bool WebPageOpener::isOpenable (const juce::String& address)
{
    if (address.isEmpty() || hasSpaceOrControl (address))
        return false;
    const juce::URL url (address);
    const auto scheme = url.getScheme().toLowerCase();
    if (scheme != "http" && scheme != "https")
        return false;
    const auto start = scheme.length() + 3;
    if (!address.substring (0, start).equalsIgnoreCase (scheme + "://") || url.getDomain().isEmpty())
        return false;
    // The authority ends at the first "/", "?" or "#"; its host follows any user part.
    const auto rest = address.substring (start);
    const auto end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);
    // Without an "@" the whole authority is kept. "me@:80" leaves ":80", a port with no host,
    // which the next line refuses.
    const auto host = authority.fromLastOccurrenceOf ("@", false, false);
    return host.isNotEmpty() && !host.startsWithChar (':');
}

bool WebPageOpener::open (const juce::String& address)
{
    if (!isOpenable (address))
    {
        juce::Logger::writeToLog ("Refused to open the web page \"" + loggable (address) + "\"");
        return false;
    }
    const juce::URL url (address);
    if (const auto& launcher = installedLauncher())
        launcher (url);
    else
        openWithXdg (url);
    return true;
}

void WebPageOpener::setLauncher (Launcher launcher)
{
    installedLauncher() = std::move (launcher);
}

int WebPageOpener::startReaped (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return 0;

    std::vector<std::string> texts;
    for (const auto& a : arguments)
        texts.emplace_back (a.toStdString());
    std::vector<char*> argv;
    // Pointers are taken only once texts is complete, because growing the vector could move its
    // strings. texts must also stay alive until the spawn call returns.
    for (auto& t : texts)
        argv.push_back (t.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init (&streams);
    posix_spawn_file_actions_addopen (&streams, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&streams, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&streams, 2, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // An empty mask is set because the child would otherwise inherit the signals blocked in the
    // calling thread.
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int result = posix_spawnp (&pid, argv[0], &streams, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&streams);
    if (result != 0)
        return 0;

    // An ended child stays a zombie until it is waited for. The wait is repeated when a signal
    // interrupts it, and pid is captured by value because the thread can outlive this call.
    std::thread (
        [pid]
        {
            int status = 0;
            while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return (int)pid;
}
