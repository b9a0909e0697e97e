// velmor-demo: runs the seeds' roads through the service manager against a running service
// double and prints their progress. Usage: velmor-demo <host> <locator port> <control port>
// The call road drives the real call windows: the main thread runs them (offscreen when
// QT_QPA_PLATFORM says so), the roads run on a worker, and every change of what a call window
// shows is printed.
#include "Roads.h"
#include "WindowThread.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s <double host> <locator port> <control port> [log folder]\n", argv[0]);
        return 2;
    }
    vldemo::DoublePorts ports;
    ports.host = argv[1];
    ports.locator = atoi(argv[2]);
    ports.control = atoi(argv[3]);
    vldemo::RoadOptions options;
    if (argc > 4)
        options.logFolder = argv[4];
    options.callWindows = true;
    if (const char* conference = getenv("VELMOR_DEMO_CONFERENCE"))
        options.conference = conference[0] != '0';
    options.windowObserver = [](const std::string& line) {
        printf("               call window: %s\n", line.c_str());
        fflush(stdout);
    };
    int failed = 0;
    size_t count = 0;
    vldemo::RunBesideWindows(argc, argv, [&] {
        auto steps = vldemo::RunRoads(ports, options, [&](const vldemo::Step& s) {
            printf("[%-7s] %-4s %s%s%s\n", s.road.c_str(), s.ok ? "ok" : "FAIL", s.what.c_str(),
                s.detail.empty() ? "" : ": ", s.detail.c_str());
            fflush(stdout);
            if (!s.ok)
                ++failed;
        });
        count = steps.size();
        return 0;
    });
    printf("%s: %d step(s), %d failed.\n", failed ? "FAILED" : "DONE", int(count), failed);
    return failed ? 1 : 0;
}
