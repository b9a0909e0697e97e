// The service double's scenario files (testing/scenarios/<name>.json) as text, for the tests
// that start the double with a scenario of the source tree or read an account out of one.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vltest {

// The file's text; empty when it cannot be read (the double then refuses the scenario).
inline std::string ScenarioText(const std::string& name)
{
    const char* source = std::getenv("VELMOR_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/testing/scenarios/" + name + ".json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace vltest
