#include "Desktop.h"
#include "VCard.h"

#include "win/codepage.h"
#include "win/kernel.h"
#include "win/process.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace profile {

namespace {

// A large data file takes readpst a while; a hung one is ended.
constexpr DWORD kReadpstMillis = 10 * 60 * 1000;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

void ReadOutlookDataFile(const std::string* path, const Node* existing, Records& out,
                         std::vector<ProfileReadProblem>& problems)
{
    std::error_code ec;
    if (!path || path->empty() || !fs::is_regular_file(*path, ec)) {
        problems.push_back({0, "no Outlook data file (.pst, .ost) was given"});
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmor-pst-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        problems.push_back({0, "cannot make a private folder for readpst"});
        return;
    }
    fs::path folder(pattern);
    fs::permissions(folder, fs::perms::owner_all, ec);

    // Contacts only, as vCards, one folder per Outlook folder.
    // "--": a file whose name begins with "-" is still the file, never an option.
    pid_t pid = vl::StartProcess({L"readpst", L"-q", L"-r", L"-tc", L"-cv", L"-o", vl::Utf8ToWide(folder.string()),
        L"--", vl::Utf8ToWide(*path)});
    if (pid < 0) {
        problems.push_back({0, "readpst (package pst-utils) is not installed"});
        fs::remove_all(folder, ec);
        return;
    }
    int code = 0;
    DWORD waited = vl::WaitProcess(pid, kReadpstMillis, &code);
    if (waited == WAIT_TIMEOUT) {
        vl::TerminateProcess(pid);
        vl::WaitProcess(pid, INFINITE, &code);
    }
    if (waited != WAIT_OBJECT_0 || code != 0) {
        problems.push_back({0, waited == WAIT_TIMEOUT ? std::string("readpst did not finish")
                                                      : "readpst failed with exit code " + std::to_string(code)});
        fs::remove_all(folder, ec);
        return;
    }

    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            files.push_back(it->path());
    }
    // A folder's own files before those of its subfolders.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return std::make_pair(a.parent_path(), a.filename()) < std::make_pair(b.parent_path(), b.filename());
    });

    std::set<std::string> groups;
    for (const Node* n = existing; n; n = n->pNext)
        if (n->pInfo)
            groups.insert(n->pInfo->strGroup);
    // A folder is read once, and not when a contact already carries its name as group
    // (two Outlook folders of one short name give one group).
    Records read;
    std::map<fs::path, bool> readFolder;
    for (const fs::path& file : files) {
        fs::path parent = file.parent_path();
        std::string folderName = parent == folder ? std::string() : DecodeOutsideText(parent.filename().string());
        auto decided = readFolder.find(parent);
        if (decided == readFolder.end())
            decided = readFolder.emplace(parent, groups.count(folderName) == 0).first;
        if (!decided->second)
            continue;
        Records cards;
        ParseVCards(ReadAll(file), file.filename().string(), cards, problems);
        std::string group = GbkLength(folderName) > 19 ? CutGbk(folderName, 20) : folderName;
        for (auto& card : cards) {
            card->strGroup = group;
            groups.insert(group);
            read.push_back(std::move(card));
        }
    }
    for (auto& r : read)
        out.push_back(std::move(r));
    fs::remove_all(folder, ec);
}

} // namespace profile
