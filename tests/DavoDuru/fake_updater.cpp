// A stand-in for the outside updater, for the update tests: started as
//   update.exe -PATH <program folder>
// it notes its arguments in <program folder>/fake_updater.args, writes the finish record,
// and, when VELMOR_FAKE_UPDATER_SAY is set, sends that text on the updater channel (the
// socket of VELMOR_FAKE_UPDATER_SOCKET, else $XDG_RUNTIME_DIR/velmor/update-pipe). With
// VELMOR_FAKE_UPDATER_RESTART naming the client program, it then waits for the channel to
// close (the client has ended) and starts the client again with
//   -update.exe msgshow|<VELMOR_FAKE_UPDATER_MESSAGE, default 升级完成>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string Env(const char* name, const std::string& fallback = {})
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

int Connect(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "-PATH")
            folder = argv[i + 1];
    if (folder.empty())
        return 2;
    {
        std::ofstream args(folder + "/fake_updater.args", std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            args << argv[i] << '\n';
    }
    {
        std::time_t now = std::time(nullptr);
        char stamp[32];
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        std::ofstream finish(folder + "/_Update_Finish_Msg.Tmp", std::ios::binary | std::ios::trunc);
        finish << "<_Title_FinishTime_>\r\n" << stamp << "\r\n<_Title_FinishState_>\r\nFINISH";
    }
    const std::string socket = Env("VELMOR_FAKE_UPDATER_SOCKET", Env("XDG_RUNTIME_DIR", "/tmp") + "/velmor/update-pipe");
    const std::string say = Env("VELMOR_FAKE_UPDATER_SAY");
    // A test that looks at the client while the updater runs names a file: the updater speaks
    // only once it exists (at most a minute later).
    const std::string hold = Env("VELMOR_FAKE_UPDATER_HOLD");
    for (int i = 0; !hold.empty() && i < 600; ++i) {
        struct stat info {};
        if (::stat(hold.c_str(), &info) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!say.empty()) {
        int fd = -1;
        for (int i = 0; i < 100 && fd < 0; ++i) {
            fd = Connect(socket);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (fd < 0)
            return 3;
        (void)!::write(fd, say.data(), say.size());
        ::close(fd);
    }
    std::string restart = Env("VELMOR_FAKE_UPDATER_RESTART");
    if (!restart.empty()) {
        // The client has ended once its channel is gone.
        for (int i = 0; i < 600; ++i) {
            struct stat info {};
            if (::stat(socket.c_str(), &info) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::string message = "msgshow|" + Env("VELMOR_FAKE_UPDATER_MESSAGE", "升级完成");
        std::vector<char*> args = {restart.data(), const_cast<char*>("-update.exe"), message.data(), nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, restart.c_str(), nullptr, nullptr, args.data(), environ) != 0)
            return 4;
    }
    return 0;
}
