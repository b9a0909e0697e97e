// velmor-layer-demo: the login road through the client service layer against a running
// service double. Usage: velmor-layer-demo <host> <locator port> <control port> [log folder]
#include "LayerRoad.h"

#include "com/runtime.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

using namespace shell;

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s <double host> <locator port> <control port> [log folder]\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    vllayer::LayerRoadOptions options;
    options.host = argv[1];
    options.locator = atoi(argv[2]);
    options.control = atoi(argv[3]);
    if (argc > 4)
        options.logFolder = argv[4];
    int failed = 0;
    auto steps = vllayer::RunLayerLoginRoad(options, [&](const vllayer::LayerStep& s) {
        printf("[layer  ] %-4s %s%s%s\n", s.ok ? "ok" : "FAIL", s.what.c_str(), s.detail.empty() ? "" : ": ",
            s.detail.c_str());
        fflush(stdout);
        if (!s.ok)
            ++failed;
    });
    printf("%s: %d step(s), %d failed.\n", failed ? "FAILED" : "DONE", int(steps.size()), failed);
    return failed ? 1 : 0;
}
