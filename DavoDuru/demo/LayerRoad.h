// The login road through the client service layer against a running service double: the
// layer starts the service manager's services, logs in, notices a dropped link and logs in
// again by itself. Runs on the GUI thread of a running QApplication. The demo program prints
// the steps; the end-to-end test checks them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace shell {

namespace vllayer {

struct LayerRoadOptions {
    std::string host = "127.0.0.2";
    int locator = 0;
    int control = 0;
    std::string account = "zhangwei";
    std::string password = "vm123456";
    std::string logFolder;
    int stepTimeoutMs = 60000;
};

struct LayerStep {
    std::string what;
    bool ok = false;
    std::string detail;
};

std::vector<LayerStep> RunLayerLoginRoad(const LayerRoadOptions& options,
    const std::function<void(const LayerStep&)>& progress = {});

} // namespace vllayer

} // namespace shell
