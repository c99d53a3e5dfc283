#pragma once

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gltest
{
/** Runs body in a forked child process and returns its exit code (body's result), or minus
    the signal that ended it. */
template <typename Body> int inChild (Body&& body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit (body());
    int status = 0;
    waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
}

/** In a child process: no file may grow beyond bytes, and a write past it fails (SIGXFSZ,
    which would end the process, is ignored). */
inline void limitFileSize (rlim_t bytes)
{
    const rlimit bound{bytes, bytes};
    setrlimit (RLIMIT_FSIZE, &bound);
    std::signal (SIGXFSZ, SIG_IGN);
}
/** While it lives, no file this process writes may grow beyond bytes, and a write past it
    fails (SIGXFSZ ignored); the former limit and handler come back when it ends. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        const rlimit bound{bytes, previous.rlim_max};
        setrlimit (RLIMIT_FSIZE, &bound);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace gltest
