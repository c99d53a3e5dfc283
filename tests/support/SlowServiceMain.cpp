// A loopback web service for the application tests: every preset download answers 200 without
// a length at 200 bytes a second (minutes for a whole preset), everything else "{}" at once.
// Prints its base address on one line, then serves until it is killed.
#include "support/TestWebServer.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main()
{
    gltest::TestWebServer server;
    auto slow = gltest::Reply::trickle (std::string (60000, ' ') + "<GramoLux/>", 200);
    slow.chunked = true;
    server.reply ("/presets/download_preset/", slow);

    std::printf ("%s\n", server.baseUrl().toRawUTF8());
    std::fflush (stdout);
    for (;;)
        pause();
}
