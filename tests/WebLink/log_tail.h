// What the web client wrote to its log ("VLWebLink_<date>.log" in the program folder's log
// folder) since a point in the test.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace vltest {

// Remembers how long the matching log files were when it was built and later returns what has been
// appended to them. Text() lists the folder afresh on each call and reads each file from its
// remembered length, so build the object before the action under test. Nothing is updated by
// reading, so repeated calls start from the same point.
class LogTail {
public:
    LogTail() : m_start(Sizes()) {}

    std::string Text() const
    {
        std::string text;
        for (const auto& [path, size] : Sizes()) {
            auto it = m_start.find(path);
            // A file that appeared after construction is read from its first byte.
            size_t from = it == m_start.end() ? 0 : it->second;
            std::ifstream in(path, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(from));
            std::stringstream s;
            s << in.rdbuf();
            text += s.str();
        }
        return text;
    }
    bool Has(const std::string& piece) const { return Text().find(piece) != std::string::npos; }

private:
    static std::map<std::string, size_t> Sizes()
    {
        const char* home = std::getenv("VELMOR_HOME");
        // VELMOR_HOME must end in a slash: "/x/" gives "/x/log/".
        std::string dir = std::string(home ? home : "./") + "log/";
        std::map<std::string, size_t> sizes;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name.rfind("VLWebLink_", 0) == 0) {
                    std::ifstream in(dir + name, std::ios::binary | std::ios::ate);
                    sizes[dir + name] = static_cast<size_t>(in.tellg());
                }
            }
            closedir(d);
        }
        return sizes;
    }

    std::map<std::string, size_t> m_start;
};

} // namespace vltest
