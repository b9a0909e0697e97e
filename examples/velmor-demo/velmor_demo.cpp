// velmor-demo: runs the seeds' roads through the service manager against a running service
// double and prints their progress. Usage: velmor-demo <host> <locator port> <control port>
// The call windows are not built yet: a console stand-in takes their place and prints what
// the engine asks of it and the call events it hears.
#include "CallWindow.h"
#include "Roads.h"

#include "com/com.h"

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
    CoInitialize(nullptr);
    int failed = 0;
    size_t count = 0;
    {
        vldemo::CallWindowServer callWindows;
        callWindows.Window().SetObserver([](const std::string& line) {
            printf("               call window: %s\n", line.c_str());
            fflush(stdout);
        });
        options.callWindow = &callWindows.Window();
        auto steps = vldemo::RunRoads(ports, options, [&](const vldemo::Step& s) {
            printf("[%-7s] %-4s %s%s%s\n", s.road.c_str(), s.ok ? "ok" : "FAIL", s.what.c_str(),
                s.detail.empty() ? "" : ": ", s.detail.c_str());
            fflush(stdout);
            if (!s.ok)
                ++failed;
        });
        count = steps.size();
    }
    printf("%s: %d step(s), %d failed.\n", failed ? "FAILED" : "DONE", int(count), failed);
    CoUninitialize();
    return failed ? 1 : 0;
}
