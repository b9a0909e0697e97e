/*
 * Loads a whole pack into memory, follows its sector chains and writes its entries to disk.
 * OpenDocFile must succeed first: it builds the sector table, then the directory, then the mini
 * table and mini stream, and each step needs the ones before it. ReleaseToAssignedFolder then
 * walks the directory tree through Release, which fetches stream contents with ReadChain. Offsets
 * and links come from the file, so they are checked against the loaded sizes before use.
 */
#include "kxhelp/DocFileHelper.h"

#include "kxhelp/Log.h"
#include "win/codepage.h"
#include "win/files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;

uint16_t U16(const std::string& b, size_t at)
{
    // Low byte first. The cast to uint8_t stops bytes from 0x80 up being sign-extended into the
    // high half. There is no bounds check, so callers make sure the bytes exist.
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t U32(const std::string& b, size_t at)
{
    return uint32_t(U16(b, at)) | uint32_t(U16(b, at + 2)) << 16;
}

// A name that stays inside the folder it is written to.
bool SafeName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name)
        if (c < 0x20 || c == L'/' || c == L'\\')
            return false;
    return true;
}

} // namespace

BOOL CDocFileHelper::IsStorageFile(std::wstring_view path)
{
    std::ifstream in(vl::ToPath(std::wstring(path)), std::ios::binary);
    char head[8] {};
    return in.read(head, sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0 ? TRUE : FALSE;
}

// Collects exactly size bytes by following table links from start. A size of 0 succeeds with empty
// output and start is not looked at. On failure, out may hold the part read so far.
bool CDocFileHelper::ReadChain(uint32_t start, uint64_t size, bool mini, std::string& out) const
{
    const std::vector<uint32_t>& table = mini ? m_miniFat : m_fat;
    const uint32_t unit = mini ? 64u : m_sectorSize;
    out.clear();
    uint32_t sector = start;
    // A chain never has more links than its table has entries: a loop ends it.
    for (size_t steps = 0; out.size() < size; ++steps) {
        // The end-of-chain mark is far above any table index, so a chain that ends before size
        // bytes are read fails here too.
        if (sector >= table.size() || steps > table.size())
            return false;
        const std::string& source = mini ? m_miniStream : m_bytes;
        // Regular sector 0 comes after the header, which takes up one sector, hence the + 1: with
        // 512-byte sectors it starts at 512. The mini stream has no header, so mini sector 2
        // starts at 128.
        const uint64_t offset = mini ? uint64_t(sector) * unit : (uint64_t(sector) + 1) * unit;
        // The last sector is cut to what is still needed: 1000 bytes in 512-byte sectors are read
        // as 512 and 488.
        const size_t take = size_t(std::min<uint64_t>(unit, size - out.size()));
        if (offset + take > source.size())
            return false;
        out.append(source, size_t(offset), take);
        sector = table[sector];
    }
    return true;
}

BOOL CDocFileHelper::OpenDocFile(std::wstring_view path)
{
    *this = CDocFileHelper();
    std::ifstream in(vl::ToPath(std::wstring(path)), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The header reads below end at byte 511, in the last of the 109 list entries, so 512 bytes
    // cover them all.
    if (bytes.size() < 512 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        kxhelp::Log("pack %s refused: no structured-storage header", vl::WideToUtf8(path).c_str());
        return FALSE;
    }
    const uint16_t shift = U16(bytes, 0x1E);
    // The shift gives sectors of 512 or 4096 bytes. The 6 stands for the 64-byte mini sectors that
    // ReadChain has built in.
    if ((shift != 9 && shift != 12) || U16(bytes, 0x20) != 6) {
        kxhelp::Log("pack %s refused: unknown sector sizes", vl::WideToUtf8(path).c_str());
        return FALSE;
    }
    m_bytes = std::move(bytes);
    m_sectorSize = 1u << shift;
    m_miniCutoff = U32(m_bytes, 0x38);
    const uint64_t sectors = m_bytes.size() / m_sectorSize;

    // The sector table's own sectors: 109 in the header, then the chain of further lists.
    std::vector<uint32_t> fatSectors;
    const uint32_t fatCount = U32(m_bytes, 0x2C);
    for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(U32(m_bytes, 0x4C + 4 * i));
    uint32_t difat = U32(m_bytes, 0x44);
    // Bounding n by the number of sectors in the file ends the loop even if the lists link back to
    // themselves.
    for (uint32_t n = 0; fatSectors.size() < fatCount && difat <= kMaxRegularSector && n < sectors; ++n) {
        const uint64_t at = uint64_t(difat + 1) * m_sectorSize;
        if (at + m_sectorSize > m_bytes.size())
            break;
        // The last number of a list sector is the link to the next list, so a 512-byte sector
        // yields 127 entries, not 128.
        for (uint32_t i = 0; i + 1 < m_sectorSize / 4 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(m_bytes, size_t(at + 4 * i)));
        difat = U32(m_bytes, size_t(at + m_sectorSize - 4));
    }
    for (uint32_t s : fatSectors) {
        const uint64_t at = (uint64_t(s) + 1) * m_sectorSize;
        if (s > kMaxRegularSector || at + m_sectorSize > m_bytes.size()) {
            kxhelp::Log("pack %s refused: its sector table lies outside the file", vl::WideToUtf8(path).c_str());
            *this = CDocFileHelper();
            return FALSE;
        }
        // Tables are appended in list order, so that the index into m_fat is the sector number it
        // describes.
        for (uint32_t i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(U32(m_bytes, size_t(at + 4 * i)));
    }

    // The directory: 128-byte entries along its own chain.
    std::string directory;
    uint32_t sector = U32(m_bytes, 0x30);
    // The directory's length is not known beforehand, so its chain is followed to the end mark;
    // the step count stops a loop.
    for (size_t steps = 0; sector != kEndOfChain; ++steps) {
        // Sector n ends at (n + 2) * m_sectorSize, header included, and must lie wholly inside the
        // file.
        if (sector >= m_fat.size() || steps > m_fat.size() || uint64_t(sector + 2) * m_sectorSize > m_bytes.size()) {
            kxhelp::Log("pack %s refused: broken directory chain", vl::WideToUtf8(path).c_str());
            *this = CDocFileHelper();
            return FALSE;
        }
        directory.append(m_bytes, size_t(sector + 1) * m_sectorSize, m_sectorSize);
        sector = m_fat[sector];
    }
    for (size_t at = 0; at + 128 <= directory.size(); at += 128) {
        Entry e;
        // The length counts bytes, not characters, and is capped at the 64 bytes the name field
        // holds. The closing null it may include is removed below.
        const uint16_t nameBytes = std::min<uint16_t>(U16(directory, at + 0x40), 64);
        for (size_t i = 0; i + 1 < nameBytes; i += 2)
            e.name += wchar_t(U16(directory, at + i));
        while (!e.name.empty() && e.name.back() == L'\0')
            e.name.pop_back();
        e.type = uint8_t(directory[at + 0x42]);
        e.left = U32(directory, at + 0x44);
        e.right = U32(directory, at + 0x48);
        e.child = U32(directory, at + 0x4C);
        e.start = U32(directory, at + 0x74);
        // The upper half of the size is used only with 4096-byte sectors; with 512-byte sectors it
        // is ignored.
        e.size = U32(directory, at + 0x78) | (m_sectorSize == 4096 ? uint64_t(U32(directory, at + 0x7C)) << 32 : 0);
        m_entries.push_back(e);
    }
    // Entry 0 must be the root: its start and size locate the mini stream, and its child is where
    // the release begins.
    if (m_entries.empty() || m_entries[0].type != 5) {
        kxhelp::Log("pack %s refused: no root entry", vl::WideToUtf8(path).c_str());
        *this = CDocFileHelper();
        return FALSE;
    }

    // Small streams live in the root's mini stream, chained by the mini sector table.
    std::string miniFat;
    if (U32(m_bytes, 0x40) > 0 && !ReadChain(U32(m_bytes, 0x3C), uint64_t(U32(m_bytes, 0x40)) * m_sectorSize, false,
                                      miniFat)) {
        kxhelp::Log("pack %s refused: broken mini sector table", vl::WideToUtf8(path).c_str());
        *this = CDocFileHelper();
        return FALSE;
    }
    // Must be filled before any small stream is read, since ReadChain looks up mini sectors here.
    for (size_t i = 0; i + 4 <= miniFat.size(); i += 4)
        m_miniFat.push_back(U32(miniFat, i));
    if (m_entries[0].size > 0 && !ReadChain(m_entries[0].start, m_entries[0].size, false, m_miniStream)) {
        kxhelp::Log("pack %s refused: broken mini stream", vl::WideToUtf8(path).c_str());
        *this = CDocFileHelper();
        return FALSE;
    }
    return TRUE;
}

// Writes one entry and everything reachable from it. Left and right are siblings and go to the
// same folder; child holds the contents of a storage and goes one folder deeper.
bool CDocFileHelper::Release(uint32_t id, const std::wstring& folder, int depth, std::vector<bool>& seen) const
{
    if (id == kNoStream)
        return true;
    // An entry met twice is refused, which ends loops in the links, and the depth limit bounds the
    // recursion on long sibling chains.
    if (id >= m_entries.size() || seen[id] || depth > 1024)
        return false;
    seen[id] = true;
    const Entry& e = m_entries[id];
    bool whole = Release(e.left, folder, depth + 1, seen) && Release(e.right, folder, depth + 1, seen);
    if (!SafeName(e.name)) {
        kxhelp::Log("pack entry skipped: its name cannot stand as a file name");
        return false;
    }
    const std::wstring target = folder + e.name;
    if (e.type == 1) {
        // The call stands before && whole so that it still runs after an earlier failure; the next
        // line does the same.
        whole = vl::CreateDirectories(target) && whole;
        whole = Release(e.child, target + L"/", depth + 1, seen) && whole;
    } else if (e.type == 2) {
        std::string data;
        // Streams below the cutoff are in the mini stream: with a cutoff of 4096, 4095 bytes are
        // read there and 4096 from regular sectors. An empty stream becomes an empty file.
        if (!ReadChain(e.start, e.size, e.size < m_miniCutoff, data)) {
            kxhelp::Log("pack entry skipped: its sectors run outside the file");
            return false;
        }
        std::ofstream out(vl::ToPath(target), std::ios::binary | std::ios::trunc);
        whole = bool(out.write(data.data(), std::streamsize(data.size()))) && whole;
    }
    return whole;
}

BOOL CDocFileHelper::ReleaseToAssignedFolder(std::wstring_view folder) const
{
    if (m_entries.empty())
        return FALSE;
    std::wstring base(folder);
    // Release joins folder and name directly, so the base needs its closing separator.
    if (!base.empty() && base.back() != L'/' && base.back() != L'\\')
        base += L'/';
    if (!vl::CreateDirectories(base))
        return FALSE;
    std::vector<bool> seen(m_entries.size(), false);
    // The root itself is not written, and marking it as seen makes a link back to it fail.
    seen[0] = true;
    return Release(m_entries[0].child, base, 0, seen) ? TRUE : FALSE;
}
