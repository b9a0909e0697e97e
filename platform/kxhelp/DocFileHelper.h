// Reading structured-storage (compound) files, the packs the client's skins and call-state
// pictures come in: the streams of a pack are written out as files, its storages as folders.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDocFileHelper {
public:
    // Non-zero when the file starts with the structured-storage signature.
    static BOOL IsStorageFile(std::wstring_view path);

    // Reads the pack's header, sector tables and directory; 0 (and nothing held) when the
    // file cannot be read or its tables do not hold together.
    BOOL OpenDocFile(std::wstring_view path);
    // Writes every stream into the folder (storages become sub-folders); an entry whose name
    // could leave the folder, or whose sectors run outside the file, is skipped. Non-zero
    // when every entry was written.
    BOOL ReleaseToAssignedFolder(std::wstring_view folder) const;

private:
    struct Entry {
        std::wstring name;
        uint8_t type = 0; // 1 storage, 2 stream, 5 root
        uint32_t left = 0, right = 0, child = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    bool ReadChain(uint32_t start, uint64_t size, bool mini, std::string& out) const;
    bool Release(uint32_t id, const std::wstring& folder, int depth, std::vector<bool>& seen) const;

    std::string m_bytes;
    uint32_t m_sectorSize = 512;
    uint32_t m_miniCutoff = 4096;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::string m_miniStream;
    std::vector<Entry> m_entries;
};
