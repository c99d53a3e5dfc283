/*
 * Decides by a file lock which process is the holder for a folder, and lets later processes reach
 * it over a Unix-domain socket. The constructor takes the lock before it touches the socket, then
 * starts the listener thread. run() serves one peer at a time; servePeer() checks its user, reads
 * what it sends and posts an async update, which brings the callback to the message thread. Both
 * sides derive the socket address from the folder alone, so they have to use the same folder path.
 */
#include "InstanceLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr int listenPollMilliseconds = 100;

/** The socket's address: the file beside the lock, or, when its path does not fit, a name
    in the abstract namespace derived from the folder's path. */
struct SocketAddress
{
    sockaddr_un address{};
    socklen_t length = 0;
    bool abstract = false;
};

SocketAddress socketAddressFor (const juce::File& folder)
{
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    const auto path = InstanceLock::getSocketFile (folder).getFullPathName().toStdString();

    // The terminator has to fit too, hence the strict comparison: with the 108 bytes Linux gives
    // sun_path, a path of 107 bytes fits and one of 108 does not.
    if (path.size() < sizeof (result.address.sun_path))
    {
        std::memcpy (result.address.sun_path, path.c_str(), path.size() + 1);
        result.length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + path.size() + 1);
        return result;
    }

    // FNV-1a of the folder's path: the same in every process of this program.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : folder.getFullPathName().toStdString())
        hash = (hash ^ static_cast<unsigned char> (c)) * 1099511628211ull;
    const auto name =
        ("GramoLux-instance-" + juce::String::toHexString (static_cast<juce::int64> (hash))).toStdString();

    result.abstract = true;
    // A leading zero byte marks an abstract name. Such a name has no terminator: each byte within
    // the length counts, so the length ends right after the last character.
    result.address.sun_path[0] = '\0';
    std::memcpy (result.address.sun_path + 1, name.data(), name.size());
    result.length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + name.size());
    return result;
}

/** Milliseconds left until deadline (a juce::Time::getMillisecondCounter value), 0 when past. */
int millisecondsUntil (juce::uint32 deadline)
{
    const auto now = juce::Time::getMillisecondCounter();
    // Compared before subtracting: a deadline of 1000 read at 1005 would otherwise become -5,
    // which poll() takes as no time limit.
    return deadline > now ? static_cast<int> (deadline - now) : 0;
}
} // namespace

// Without the folder or the lock the object is not held. When only the socket fails it stays held
// but does not listen, so the single-instance rule still applies.
InstanceLock::InstanceLock (const juce::File& folder, std::function<void()> callback)
    : juce::Thread ("Instance Listener"), onAnotherStart (std::move (callback))
{
    if (!folder.createDirectory())
        return;
    ::chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU);

    // O_CLOEXEC matters here: a flock belongs to the open file, so a program started from this
    // process could otherwise inherit the descriptor and keep the lock.
    lockFd = ::open (getLockFile (folder).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC,
                     S_IRUSR | S_IWUSR);
    if (lockFd < 0)
        return;
    if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (lockFd);
        lockFd = -1;
        return;
    }

    const auto address = socketAddressFor (folder);
    abstractSocket = address.abstract;
    socketFile = getSocketFile (folder);
    // Only the holder of the lock gets here, so this does not take the socket from a running
    // holder. bind() would fail if the old file were still there.
    if (!abstractSocket)
        ::unlink (socketFile.getFullPathName().toRawUTF8()); // left by an instance that died

    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0)
        return;

    // Created 0600 by the mask; the folder's 0700 already keeps other users out.
    const auto previousMask = ::umask (S_IRWXG | S_IRWXO | S_IXUSR);
    const bool bound =
        ::bind (listenFd, reinterpret_cast<const sockaddr*> (&address.address), address.length) == 0;
    ::umask (previousMask);

    if (!bound || ::listen (listenFd, 8) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return;
    }
    startThread();
}

InstanceLock::~InstanceLock()
{
    // The order matters: the thread uses listenFd, so it stops before the close, and only then can
    // no new update follow the cancel. The 600 ms allowed exceed one poll (100) plus one peer
    // (200). The socket file goes while the lock is still held, so a successor's file is not
    // removed.
    stopThread (4 * listenPollMilliseconds + peerReadMilliseconds);
    cancelPendingUpdate();
    if (listenFd >= 0)
    {
        ::close (listenFd);
        if (!abstractSocket)
            ::unlink (socketFile.getFullPathName().toRawUTF8());
    }
    if (lockFd >= 0)
        ::close (lockFd); // drops the flock
}

juce::File InstanceLock::getLockFile (const juce::File& folder)
{
    return folder.getChildFile ("instance.lock");
}

juce::File InstanceLock::getSocketFile (const juce::File& folder)
{
    return folder.getChildFile ("instance.socket");
}

bool InstanceLock::notifyHolder (const juce::File& folder)
{
    // Non-blocking, so that a holder with a full queue makes connect() fail at once instead of
    // holding up this process.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const auto address = socketAddressFor (folder);
    const bool reached =
        ::connect (fd, reinterpret_cast<const sockaddr*> (&address.address), address.length) == 0;
    if (reached)
    {
        const char hello = '1';
        // The connection itself is the message, so the result of the send does not count.
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
        [[maybe_unused]] const auto sent = ::send (fd, &hello, 1, MSG_NOSIGNAL);
    }
    ::close (fd);
    return reached;
}

void InstanceLock::run()
{
    while (!threadShouldExit())
    {
        // The time-out brings the loop back to threadShouldExit() when no peer comes.
        pollfd waiting{listenFd, POLLIN, 0};
        if (::poll (&waiting, 1, listenPollMilliseconds) <= 0 || (waiting.revents & POLLIN) == 0)
            continue;
        const int peerFd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peerFd < 0)
            continue;
        servePeer (peerFd);
        ::close (peerFd);
    }
}

void InstanceLock::servePeer (int peerFd)
{
    ucred peer{};
    socklen_t length = sizeof (peer);
    if (::getsockopt (peerFd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid())
        return;

    // A peer that sends a lot or never closes its end is cut off at the limit or the deadline.
    char bytes[maxPeerBytes];
    int received = 0;
    // One deadline covers the whole peer, so sending byte by byte does not extend it.
    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (peerReadMilliseconds);
    while (received < maxPeerBytes && !threadShouldExit())
    {
        pollfd waiting{peerFd, POLLIN, 0};
        const int wait = millisecondsUntil (deadline);
        if (wait == 0 || ::poll (&waiting, 1, wait) <= 0)
            break;
        const auto got = ::recv (peerFd, bytes + received, static_cast<size_t> (maxPeerBytes - received), 0);
        if (got <= 0)
            break;
        received += static_cast<int> (got);
    }
    // Reached even when nothing was received. Several triggers before the message thread gets to
    // them become one callback.
    triggerAsyncUpdate();
}

void InstanceLock::handleAsyncUpdate()
{
    if (onAnotherStart)
        onAnotherStart();
}
