/*
 * Checks the lock that lets one instance hold a folder and lets later starts reach that holder
 * through a socket file in it. Each test creates an InstanceLock in a temporary folder, calls
 * notifyHolder as a second start would, and runs the message loop until the holder's callback has
 * counted the start. The cases cover a second lock on the same folder, the release when the holder
 * goes, a leftover file in the socket's place, a path too long for a socket address, and peers
 * that misbehave.
 */
#include "shared/InstanceLock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
/** A fresh folder for one test's lock, removed afterwards. */
struct LockFolder
{
    // createTempFile only picks an unused name, so neither folder exists yet and the lock has to
    // create them. This is why the first test can check the mode of a folder that it did not make.
    explicit LockFolder (const juce::String& leaf = "Instance")
        : root (juce::File::createTempFile ("instance-lock")), folder (root.getChildFile (leaf))
    {
    }
    ~LockFolder() { root.deleteRecursively(); }

    // The order matters: folder is initialised from root, so root must be declared first.
    juce::File root, folder;
};

// Gives the permission bits alone, without the file type, or -1 if the path cannot be examined,
// which matches no expected mode.
int modeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int> (info.st_mode & 0777)
                                                                   : -1;
}

/** A raw client of the holder's socket file. */
int connectTo (const juce::File& socketFile)
{
    // The caller owns the returned descriptor and must close it; after a failed connection it is
    // closed here and -1 is returned.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = socketFile.getFullPathName().toStdString();
    // Copies the terminating null too. The path must fit into sun_path, so this helper suits short
    // folder names only.
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace

TEST (InstanceLock, OneHolderPerFolderAndALaterStartReachesIt)
{
    LockFolder place;
    int starts = 0;
    bool onMessageThread = false;
    {
        const InstanceLock first (place.folder,
                                  [&]
                                  {
                                      // Plain variables suffice here because the callback is
                                      // expected on the message thread, which is also the thread
                                      // that runs the test.
                                      ++starts;
                                      onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                                  });
        ASSERT_TRUE (first.isHeld());
        EXPECT_TRUE (first.isListening());
        EXPECT_EQ (modeOf (place.folder), 0700);
        EXPECT_EQ (modeOf (InstanceLock::getSocketFile (place.folder)), 0600);

        // The lock also excludes a second holder inside the same process, so one test program can
        // play both instances.
        const InstanceLock second (place.folder, [] {});
        EXPECT_FALSE (second.isHeld());
        EXPECT_FALSE (second.isListening());

        EXPECT_TRUE (InstanceLock::notifyHolder (place.folder));
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return starts == 1; }));
        EXPECT_TRUE (onMessageThread);

        LockFolder elsewhere;
        const InstanceLock other (elsewhere.folder, [] {});
        EXPECT_TRUE (other.isHeld()) << "another folder has a lock of its own";
    }
    // The holder has left its scope by now and must have removed its socket file.
    EXPECT_FALSE (InstanceLock::getSocketFile (place.folder).exists());
    EXPECT_FALSE (InstanceLock::notifyHolder (place.folder)) << "nobody holds the lock";

    const InstanceLock next (place.folder, [] {});
    EXPECT_TRUE (next.isHeld()) << "the lock is free again after its holder went";
}

TEST (InstanceLock, StaleSocketAndLongPathsStillReachTheHolder)
{
    struct Case
    {
        juce::String leaf;
        bool leaveStaleSocket;
        const char* name;
    };
    // The first case puts an ordinary file where the socket belongs. The second repeats 17
    // characters 8 times: 136 for the leaf alone, more than the 108 bytes that Linux allows for a
    // socket path.
    const Case cases[] = {
        {"Instance", true, "socket file left by an instance that died"},
        {juce::String::repeatedString ("long folder name ", 8), false, "path beyond the socket limit"},
    };

    for (const auto& c : cases)
    {
        LockFolder place (c.leaf);
        if (c.leaveStaleSocket)
        {
            ASSERT_TRUE (place.folder.createDirectory());
            ASSERT_TRUE (InstanceLock::getSocketFile (place.folder).replaceWithText ("stale")) << c.name;
        }
        int starts = 0;
        const InstanceLock holder (place.folder, [&] { ++starts; });
        ASSERT_TRUE (holder.isHeld()) << c.name;
        EXPECT_TRUE (holder.isListening()) << c.name;
        EXPECT_TRUE (InstanceLock::notifyHolder (place.folder)) << c.name;
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return starts == 1; })) << c.name;
    }
}

TEST (InstanceLock, PeersThatFloodOrNeverCloseCannotHoldUpTheHolder)
{
    LockFolder place;
    int starts = 0;
    const InstanceLock holder (place.folder, [&] { ++starts; });
    ASSERT_TRUE (holder.isListening());
    const auto socketFile = InstanceLock::getSocketFile (place.folder);

    // Both peers connect before the real notification, so the holder has them to deal with first:
    // one sends nothing, the other sends far more than a notification needs, and both stay open
    // until the end.
    const int silent = connectTo (socketFile);
    const int flooding = connectTo (socketFile);
    ASSERT_GE (silent, 0);
    ASSERT_GE (flooding, 0);
    const std::vector<char> lots (64 * 1024, 'x');
    // MSG_DONTWAIT keeps the test from blocking when the socket buffer is full, and MSG_NOSIGNAL
    // turns a connection closed by the holder into an error instead of SIGPIPE. How much was sent
    // does not matter.
    [[maybe_unused]] const auto sent =
        ::send (flooding, lots.data(), lots.size(), MSG_NOSIGNAL | MSG_DONTWAIT);

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (InstanceLock::notifyHolder (place.folder));
    // At least one start is asked for, so the test leaves open whether the raw peers count as
    // starts too.
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return starts >= 1; }));
    // Three connections at one read time-out each, plus a second of slack. The unsigned difference
    // stays right when the millisecond counter wraps.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3u * InstanceLock::peerReadMilliseconds + 1000u)
        << "each peer is served within its read time-out";
    ::close (silent);
    ::close (flooding);
}
