// Programs the client downloads run only after their detached Ed25519 signature (the file's
// address + ".sig", 64 raw bytes) verifies against the public key built into the client. A
// file stays 0600 until it verifies; then it is made 0700 and started with an argument
// vector. A build without a key starts no downloaded program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace update {

// The key the build was given, as 32 raw bytes; empty when the build has none.
std::vector<unsigned char> BuiltInPublicKey();

// Whether `signature` (64 bytes) signs `data` under the 32-byte public key.
bool VerifySignature(const std::vector<unsigned char>& publicKey, const std::string& data,
    const std::string& signature);

// An ELF executable for this machine's architecture and word size.
bool IsNativeExecutable(const std::wstring& path);

// The file at `path` with its signature in `path` + ".sig", checked against the built-in key:
// a native executable owned by this user, no writer but the user, and a valid signature. On
// failure `why` says which test failed (for the log).
bool CheckSignedProgram(const std::wstring& path, std::wstring& why);
// As above against a given key (tests).
bool CheckSignedProgram(const std::wstring& path, const std::vector<unsigned char>& key, std::wstring& why);

// An installed program found through the registry: a regular file owned by this user and
// not writable by group or others.
bool IsTrustedInstalledProgram(const std::wstring& path, std::wstring& why);

// Starts a program with an argument vector; false when it could not be started. Tests put
// a recorder in its place.
using ProgramStarter = std::function<bool(const std::wstring& path, const std::vector<std::wstring>& args)>;
ProgramStarter SetProgramStarter(ProgramStarter starter);
bool StartProgram(const std::wstring& path, const std::vector<std::wstring>& args);

// Checks a downloaded program, makes it 0700 and starts it. A file that fails the check is
// deleted and nothing starts; the log says why.
bool StartSignedProgram(const std::wstring& path, const std::vector<std::wstring>& args);

} // namespace update
