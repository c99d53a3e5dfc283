/*
 * Turns a fatal signal into a text backtrace on disk, then ends the process with SIGKILL.
 * install() has to run first: it stores the log path, sets up the alternate stack and registers
 * the handler. The handler formats the frames through Writer into a static buffer, trims the
 * result and writes it out, so its own code needs no heap memory.
 */
#include "CrashHandler.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace
{
constexpr int maxFrames = 128;
constexpr size_t textCapacity = 64 * 1024;
constexpr int crashSignals[] = {SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS};
/** Room for the handler on the alternate stack, sanitizer builds included. */
constexpr size_t alternateStackSize = 256 * 1024;

// Empty means that no log is written: install() leaves it so when the path does not fit, and the
// handler then skips the file.
char logPath[4096] = {};
char text[textCapacity];
void* frames[maxFrames];

// Fills the shared text buffer from its start. Characters past textCapacity are dropped, so a very
// long trace is cut at the end.
struct Writer
{
    size_t length = 0;

    void put (char c)
    {
        if (length < textCapacity)
            text[length++] = c;
    }
    void put (const char* s)
    {
        if (s != nullptr)
            while (*s != 0)
                put (*s++);
    }
    // The digits are gathered lowest first and put out in reverse: 0x1a3 is collected as 3, a, 1.
    // The do-while gives zero its one digit, and two digits per byte are the most a value can
    // need.
    void putHex (uintptr_t v)
    {
        put ("0x");
        char digits[2 * sizeof (uintptr_t)];
        int n = 0;
        do
        {
            digits[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v != 0);
        while (n > 0)
            put (digits[--n]);
    }
};

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One line per frame in the usual backtrace form: module(symbol+0xoffset) [0xaddress].
[[maybe_unused]] void handleSignal (int)
{
    const int n = backtrace (frames, maxFrames);
    Writer w;
    for (int i = 0; i < n; ++i)
    {
        Dl_info info{};
        const auto addr = (uintptr_t)frames[i];
        if (dladdr (frames[i], &info) != 0)
        {
            w.put (info.dli_fname);
            w.put ('(');
            // The offset counts from the symbol's start or, without a symbol, from the module's
            // load base: base 0x1000 and address 0x1234 give (+0x234).
            if (info.dli_sname != nullptr)
            {
                w.put (info.dli_sname);
                w.put ('+');
                w.putHex (addr - (uintptr_t)info.dli_saddr);
            }
            else if (info.dli_fbase != nullptr)
            {
                w.put ('+');
                w.putHex (addr - (uintptr_t)info.dli_fbase);
            }
            w.put (')');
        }
        w.put (" [");
        w.putHex (addr);
        w.put (']');
        w.put ("\r\n");
    }

    // Trimming removes the line break after the last frame. With no frames the range is empty and
    // an existing log stays as it is.
    size_t begin = 0, end = w.length;
    while (begin < end && isSpace (text[begin]))
        ++begin;
    while (end > begin && isSpace (text[end - 1]))
        --end;

    if (end > begin && logPath[0] != 0)
    {
        ::unlink (logPath);
        const int fd = ::open (logPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            const char* p = text + begin;
            size_t left = end - begin;
            while (left > 0)
            {
                // write() may take fewer bytes than asked, so the rest is offered again. An error
                // ends the loop and keeps what was already written.
                const auto written = ::write (fd, p, left);
                if (written <= 0)
                    break;
                p += written;
                left -= (size_t)written;
            }
            ::close (fd);
        }
    }
    ::kill (::getpid(), SIGKILL);
}
} // namespace

namespace CrashHandler
{
void install (const juce::File& logFile)
{
#if GL_FUZZING
    juce::ignoreUnused (logFile);
#else
    const auto path = logFile.getFullPathName().toStdString();
    // Clearing the whole array removes an earlier, longer path and supplies the terminator, which
    // the memcpy below does not copy.
    std::memset (logPath, 0, sizeof (logPath));
    if (path.size() < sizeof (logPath))
        std::memcpy (logPath, path.data(), path.size());

    // The first backtrace() loads the unwinder, which may allocate: do it now, not in the handler.
    backtrace (frames, 1);
    logFile.getParentDirectory().createDirectory();

    // A stack overflow leaves no room on the thread's own stack: the handler runs on a stack
    // of its own, allocated once, for the installing thread.
    static void* alternateStack = nullptr;
    if (alternateStack == nullptr)
    {
        // Later calls reuse this block. If the mapping fails the pointer stays null, and the
        // handler is still installed but runs on the thread's own stack.
        auto* block =
            ::mmap (nullptr, alternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED)
            alternateStack = block;
    }
    if (alternateStack != nullptr)
    {
        stack_t stack = {};
        stack.ss_sp = alternateStack;
        stack.ss_size = alternateStackSize;
        ::sigaltstack (&stack, nullptr);
    }

    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_ONSTACK; // and no SA_RESTART: interrupted system calls are not restarted
    for (const int signal : crashSignals)
        ::sigaction (signal, &action, nullptr);
#endif
}
} // namespace CrashHandler
