// velmor-demo: runs the seeds' roads through the service manager against a running service
// double and prints their progress. Usage: velmor-demo <host> <locator port> <control port>
#include "Roads.h"

#include "com/com.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
    auto steps = vldemo::RunRoads(ports, options, [&](const vldemo::Step& s) {
        printf("[%-7s] %-4s %s%s%s\n", s.road.c_str(), s.ok ? "ok" : "FAIL", s.what.c_str(),
            s.detail.empty() ? "" : ": ", s.detail.c_str());
        fflush(stdout);
        if (!s.ok)
            ++failed;
    });
    printf("\n[call   ] skipped: the telephony engine needs the call windows (QPUI), which are not built yet.\n");
    printf("%s: %d step(s), %d failed.\n", failed ? "FAILED" : "DONE", int(steps.size()), failed);
    CoUninitialize();
    return failed ? 1 : 0;
}
