// A recording stand-in for xdg-email, put first on PATH by a test: one line per run with the
// time, the number of arguments, the text and the exit code; it exits 3 on the run named by
// GSM_FAIL_RUN.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vltest {

struct MailRun {
    double seconds;
    int argc;
    std::string text;
    int code;
};

// Writes the stand-in into `dir`; its runs are recorded in `record`.
inline void WriteMailStandIn(const std::filesystem::path& dir, const std::filesystem::path& record)
{
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "xdg-email") << "#!/bin/sh\n"
                                        "runs=$(cat \"$0.count\" 2>/dev/null || echo 0); runs=$((runs + 1)); echo $runs > \"$0.count\"\n"
                                        "code=0; [ \"$runs\" = \"$GSM_FAIL_RUN\" ] && code=3\n"
                                        "printf '%s\\t%s\\t%s\\t%s\\n' \"$(date +%s%N)\" \"$#\" \"$1\" \"$code\" >> \""
                                     << record.string() << "\"\nexit $code\n";
    std::filesystem::permissions(dir / "xdg-email", std::filesystem::perms::owner_all);
}

inline std::vector<MailRun> ReadMailRuns(const std::filesystem::path& record)
{
    std::vector<MailRun> out;
    std::ifstream in(record);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string ns, argc, text, code;
        std::getline(fields, ns, '\t');
        std::getline(fields, argc, '\t');
        std::getline(fields, text, '\t');
        std::getline(fields, code, '\t');
        out.push_back({std::stod(ns) / 1e9, std::stoi(argc), text, std::stoi(code)});
    }
    return out;
}

} // namespace vltest
