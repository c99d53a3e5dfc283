// A JACK client that watches two output ports and presses the mouse, both timed on one clock
// (CLOCK_MONOTONIC, microseconds). After at least a tenth of a second of exact zeros, the first
// non-zero sample prints "onset <us>", read when the cycle that holds it reaches this client,
// right after the application has rendered it. A line "click" on stdin sends a left click
// through XTEST at the pointer and prints "sent <us>", read just before the press is sent.
// Prints "ready" once connected; ends at the end of stdin, on SIGINT or SIGTERM, or when the
// server goes away.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace
{
jack_client_t* client = nullptr;
jack_port_t* inputs[2]{};
std::atomic<bool> running{true};
std::atomic<unsigned long long> lastOnset{0};
jack_nframes_t silentFrames = 0;
jack_nframes_t silenceNeeded = 4410;

unsigned long long monotonicMicroseconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (unsigned long long)now.tv_sec * 1000000ull + (unsigned long long)now.tv_nsec / 1000ull;
}

int process (jack_nframes_t n, void*)
{
    const auto* left = static_cast<const float*> (jack_port_get_buffer (inputs[0], n));
    const auto* right = static_cast<const float*> (jack_port_get_buffer (inputs[1], n));
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        if (left[i] == 0.0f && right[i] == 0.0f)
        {
            ++silentFrames;
            continue;
        }
        if (silentFrames >= silenceNeeded)
            lastOnset.store (monotonicMicroseconds());
        silentFrames = 0;
    }
    return 0;
}

void stop (int)
{
    running = false;
}
void gone (void*)
{
    running = false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s LEFT_PORT RIGHT_PORT\n", argv[0]);
        return 2;
    }
    client = jack_client_open ("glfirstsound", JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }
    silenceNeeded = jack_get_sample_rate (client) / 10;
    for (int c = 0; c < 2; ++c)
        inputs[c] = jack_port_register (client, c == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsInput, 0);
    jack_set_process_callback (client, process, nullptr);
    jack_on_shutdown (client, gone, nullptr);
    std::signal (SIGINT, stop);
    std::signal (SIGTERM, stop);
    if (jack_activate (client) != 0 || jack_connect (client, argv[1], jack_port_name (inputs[0])) != 0 ||
        jack_connect (client, argv[2], jack_port_name (inputs[1])) != 0)
    {
        std::fprintf (stderr, "cannot connect to %s and %s\n", argv[1], argv[2]);
        jack_client_close (client);
        return 1;
    }
    std::printf ("ready\n");
    std::fflush (stdout);

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "cannot open the display\n");
        jack_client_close (client);
        return 1;
    }
    unsigned long long reported = 0;
    char line[64];
    while (running)
    {
        if (const auto t = lastOnset.load(); t != reported)
        {
            reported = t;
            std::printf ("onset %llu\n", t);
            std::fflush (stdout);
        }
        pollfd in{0, POLLIN, 0};
        if (poll (&in, 1, 1) <= 0)
            continue;
        if (std::fgets (line, sizeof (line), stdin) == nullptr)
            break;
        if (std::strncmp (line, "click", 5) == 0)
        {
            const auto sent = monotonicMicroseconds();
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XFlush (display);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XFlush (display);
            std::printf ("sent %llu\n", sent);
            std::fflush (stdout);
        }
    }
    XCloseDisplay (display);
    jack_client_close (client);
    return 0;
}
