// One run of the seeds' roads against a fresh service double with the demo scenario over
// loopback: the program's main thread runs the call windows, the roads run on a worker, as in
// the demo program. Every step that failed is reported as a test failure.
#pragma once

#include "Roads.h"
#include "WindowThread.h"

#include "common/double_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vltest {

struct RoadRun {
    std::string folder;  // the run's log folder; the caller removes it
    std::vector<vldemo::Step> steps;
};

inline RoadRun RunDemoRoads(vldemo::RoadOptions options, const char* program)
{
    DoubleProcess dbl("access_double.py", {"--scenario-name", "demo", "--bind", "127.0.0.2"});
    RoadRun run;
    std::string tmpl = std::string("/tmp/") + program + "-XXXXXX";
    run.folder = mkdtemp(tmpl.data());
    vldemo::DoublePorts ports;
    ports.locator = dbl.Port("LOCATOR");
    ports.control = dbl.Port("CONTROL");
    options.logFolder = run.folder;
    options.callWindows = true;
    std::string name = program;
    int argc = 1;
    char* argv[] = {name.data(), nullptr};
    vldemo::RunBesideWindows(argc, argv, [&] {
        // Each step as it ends, so a run stopped by its time-out shows where it stood.
        run.steps = vldemo::RunRoads(ports, options, [](const vldemo::Step& s) {
            std::printf("%s %s: %s%s%s\n", s.ok ? "ok  " : "FAIL", s.road.c_str(), s.what.c_str(),
                s.ok ? "" : " -- ", s.ok ? "" : s.detail.c_str());
            std::fflush(stdout);
        });
        return 0;
    });
    for (const auto& s : run.steps)
        EXPECT_TRUE(s.ok) << s.road << ": " << s.what << ": " << s.detail;
    return run;
}

} // namespace vltest
