// Local servers: classes whose object lives in another of our programs. CoCreateInstance
// with CLSCTX_LOCAL_SERVER reads HKCR\CLSID\{clsid}\LocalServer32, starts that program with
// the single argument "-Embedding" (an argument vector, never a shell line), keeps the
// child's pid and carries the interface's calls over a Unix socket.
//
// The meeting point is <runtime folder>/com-<client pid>.sock, created 0600 for one
// activation at a time and removed once the child has connected. Each side checks the
// other's credentials (SO_PEERCRED) before anything is read: the client accepts only its
// own child of the same uid, the server only its parent of the same uid.
//
// One frame per request and per answer, big-endian (vl::be), a 16-byte head and a body of
// at most kMaxLocalBody bytes:
//   "VLCO" | u16 version 1 | u16 kind | u32 body length | u32 0
// kind 1 create:  16-byte CLSID | 16-byte IID          -> kind 0x81: i32 hr | u32 object
// kind 2 call:    u32 object | u32 method | arguments  -> kind 0x82: i32 hr | results
// kind 3 release: u32 object                           -> kind 0x83: i32 hr
// Interfaces travel through a proxy (client) and a stub (server) registered per IID; the
// argument and result bytes are theirs to define.
#pragma once

#include "com/runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = HRESULT(0x80080005);
inline constexpr HRESULT RPC_E_DISCONNECTED = HRESULT(0x80010108);

namespace vl::com {

inline constexpr uint32_t kMaxLocalBody = 1u << 20;

// The client's end of one started server.
class LocalChannel {
public:
    LocalChannel(int fd, pid_t pid);
    ~LocalChannel();
    LocalChannel(const LocalChannel&) = delete;
    LocalChannel& operator=(const LocalChannel&) = delete;

    // One call; RPC_E_DISCONNECTED when the server is gone or answers out of form.
    HRESULT Call(uint32_t object, uint32_t method, const std::vector<uint8_t>& args, std::vector<uint8_t>* results);
    HRESULT Create(REFCLSID clsid, REFIID iid, uint32_t* object);
    void ReleaseObject(uint32_t object);
    pid_t ProcessId() const { return m_pid; }

private:
    HRESULT Exchange(uint16_t kind, const std::vector<uint8_t>& body, std::vector<uint8_t>* answer);

    std::mutex m_lock;
    int m_fd;
    pid_t m_pid;
};

// Base of every proxy: the channel and the object id in the server.
class LocalProxyBase {
public:
    LocalProxyBase(std::shared_ptr<LocalChannel> channel, uint32_t object)
        : m_channel(std::move(channel)), m_object(object)
    {
    }
    virtual ~LocalProxyBase();
    HRESULT Invoke(uint32_t method, const std::vector<uint8_t>& args, std::vector<uint8_t>* results = nullptr)
    {
        return m_channel->Call(m_object, method, args, results);
    }
    pid_t ServerProcess() const { return m_channel->ProcessId(); }

private:
    std::shared_ptr<LocalChannel> m_channel;
    uint32_t m_object;
};

// Makes the proxy of one interface (reference count 1, the IID's own pointer).
using LocalProxyFactory = std::function<IUnknown*(std::shared_ptr<LocalChannel>, uint32_t object)>;
// Runs one call on the server's object; `object` is the IID's own pointer.
using LocalStub =
    std::function<HRESULT(IUnknown* object, uint32_t method, const std::vector<uint8_t>& args, std::vector<uint8_t>& results)>;

void RegisterLocalProxy(REFIID iid, LocalProxyFactory factory);
void RegisterLocalStub(REFIID iid, LocalStub stub);

// The client side of CoCreateInstance for a class registered with LocalServer32 only.
// REGDB_E_CLASSNOTREG when it is not registered, CO_E_SERVER_EXEC_FAILURE when the program
// cannot be started or does not connect in time, E_NOINTERFACE without a proxy for the IID.
HRESULT CreateLocalServerInstance(REFCLSID clsid, REFIID iid, void** ppv);
// The pid of the program behind a proxy made here; 0 for any other object.
pid_t LocalServerProcess(IUnknown* object);
// The time a started program has to connect (milliseconds); tests shorten it.
void SetLocalServerStartTimeout(int milliseconds);

// The server side. Whether the program was started for an activation ("-Embedding" or
// "/Embedding" among its arguments).
bool IsEmbeddingLaunch(int argc, char** argv);
// Connects to the parent that started this program and serves its calls until the parent
// closes the connection; objects come from the factories registered in this process
// (CoRegisterClassObject). Returns 0 at a clean end, 1 when the parent could not be reached.
int ServeLocalServer();

// The same, for a program that also ends on its own once it has served no object for
// `idleMs` milliseconds after the last release (the delayed shutdown of a multiple-use
// server). A client keeps its connection to such a program and creates its further objects
// there; once the program has ended, the next creation starts it anew.
int ServeLocalServer(int idleMs);

} // namespace vl::com
