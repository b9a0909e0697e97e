// Programs the client downloads run only under a manifest signed with the product's Ed25519
// key: the manifest (the file's address + ".manifest") names the program's role, its
// version, its size and its SHA-256, and the key signs those lines. An updater is accepted
// only for the updater role and a version newer than the client's own; an installer only
// for the installer role. The program is opened once, without following a link, checked
// from that descriptor, and the very bytes checked are what runs: they are copied into a
// private 0700 folder and started from there. A build without a key starts nothing
// downloaded.
//
// Manifest, UTF-8 lines ending in LF, in this order:
//   velmor-manifest 1
//   role <updater|installer>
//   version <dotted decimal numbers>
//   size <bytes>
//   sha256 <64 lower-case hex digits>
//   signature <128 lower-case hex digits>
// The signature covers every byte before its own line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shell {

namespace update {

enum class eProgramRole { Updater, Installer };

// The largest program and manifest the client fetches or reads.
inline constexpr uint64_t kMaxProgramBytes = 128ull << 20;
inline constexpr size_t kMaxManifestBytes = 4096;

// The key the build was given, as 32 raw bytes; empty when the build has none.
std::vector<unsigned char> BuiltInPublicKey();

// Whether `signature` (64 bytes) signs `data` under the 32-byte public key.
bool VerifySignature(const std::vector<unsigned char>& publicKey, const std::string& data,
    const std::string& signature);

// -1, 0 or 1 as version `a` is older than, the same as or newer than `b` ("1.2.10" > "1.2.9";
// missing parts count as 0). Texts that are not dotted numbers are older than everything.
int CompareVersions(const std::wstring& a, const std::wstring& b);

struct tagManifest {
    std::wstring role;
    std::wstring version;
    uint64_t size = 0;
    std::string sha256; // 64 lower-case hex digits
};

// Reads a manifest and checks its signature under `key`; false with `why` set when its form
// or signature is wrong.
bool ParseManifest(const std::string& text, const std::vector<unsigned char>& key, tagManifest& out,
    std::wstring& why);

// An ELF executable for this machine's architecture and word size.
bool IsNativeExecutable(const std::string& head);
bool IsNativeExecutable(const std::wstring& path);

// The program at `path` and its manifest, checked against `key` for `role` (an updater
// also against the client's own version): the folder and the file are this user's and
// writable by nobody else, neither is a link, the file is a native executable no larger
// than the cap, and its size and SHA-256 are the manifest's. On success `bytes` holds what
// was checked; on failure `why` says which test failed (for the log).
bool CheckSignedProgram(const std::wstring& path, eProgramRole role, const std::vector<unsigned char>& key,
    std::wstring& why, std::string* bytes = nullptr);
// Against the built-in key.
bool CheckSignedProgram(const std::wstring& path, eProgramRole role, std::wstring& why);

// A folder fit to hold programs the client runs: owned by this user (or root), writable by
// nobody else, and not a link.
bool IsPrivateFolder(const std::wstring& folder, std::wstring& why);

// An installed program found through the registry: a regular file owned by this user or by
// root, and not writable by group or others.
bool IsTrustedInstalledProgram(const std::wstring& path, std::wstring& why);

// Starts a program with an argument vector; false when it could not be started. Tests put
// a recorder in its place.
using ProgramStarter = std::function<bool(const std::wstring& path, const std::vector<std::wstring>& args)>;
ProgramStarter SetProgramStarter(ProgramStarter starter);
bool StartProgram(const std::wstring& path, const std::vector<std::wstring>& args);

// Checks a downloaded program and starts the bytes it checked from a private copy, which is
// removed once the program has started. A file that fails the check is deleted with its
// manifest and nothing starts; the log says why.
bool StartSignedProgram(const std::wstring& path, eProgramRole role, const std::vector<std::wstring>& args);

// The manifest's address for a program's.
inline std::wstring ManifestPath(const std::wstring& program)
{
    return program + L".manifest";
}

} // namespace update

} // namespace shell
