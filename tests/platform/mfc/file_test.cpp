// Files and archives, the reading side: what is read, where the file stands afterwards, and
// what is refused.
#include "image_test_util.h"
#include "mfc/file.h"

#include <gtest/gtest.h>

#include <numeric>

using imgtest::TempFolder;

namespace {

// 0, 1, 2, ... 255, 0, 1, ... : every byte says where it stood.
imgfix::Bytes Counting(size_t n)
{
    imgfix::Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i);
    return bytes;
}

} // namespace

TEST(MfcFile, OpensForReadingOnly)
{
    TempFolder folder;
    const std::wstring path = folder.Write(L"data.bin", Counting(10));
    struct Case {
        const char* name;
        std::wstring path;
        UINT flags;
        bool opens;
    } cases[] = {
        {"read, deny write", path, CFile::modeRead | CFile::shareDenyWrite, true},
        {"read, deny none", path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary, true},
        {"write", path, CFile::modeWrite, false},
        {"read and write", path, CFile::modeReadWrite, false},
        {"create", path, CFile::modeCreate | CFile::modeRead, false},
        {"missing", folder.Path(L"none.bin"), CFile::modeRead, false},
    };
    for (const Case& k : cases) {
        CFile file;
        EXPECT_EQ(file.Open(k.path.c_str(), k.flags), k.opens ? TRUE : FALSE) << k.name;
        EXPECT_EQ(file.IsOpen(), k.opens ? TRUE : FALSE) << k.name;
        EXPECT_EQ(file.GetFilePath(), k.opens ? CString(path.c_str()) : CString()) << k.name;
        EXPECT_EQ(file.GetLength(), k.opens ? 10u : 0u) << k.name;
    }
    CFile none;
    EXPECT_FALSE(none.Open(nullptr, CFile::modeRead));
    char c;
    EXPECT_EQ(none.Read(&c, 1), 0u) << "a closed file reads nothing";
    EXPECT_EQ(none.Seek(0, CFile::begin), -1);
}

TEST(MfcFile, ReadsSeeksAndStopsAtTheEnd)
{
    TempFolder folder;
    const std::wstring path = folder.Write(L"data.bin", Counting(10));
    CFile disk;
    ASSERT_TRUE(disk.Open(path.c_str(), CFile::modeRead));
    imgfix::Bytes copy = Counting(10);
    CMemFile memory(copy.data(), UINT(copy.size()));
    for (CFile* file : {&disk, static_cast<CFile*>(&memory)}) {
        const char* name = file == &disk ? "disk" : "memory";
        uint8_t buf[16] = {};
        EXPECT_EQ(file->Read(buf, 4), 4u) << name;
        EXPECT_EQ(buf[3], 3) << name;
        EXPECT_EQ(file->GetPosition(), 4u) << name;
        EXPECT_EQ(file->Seek(-2, CFile::current), 2) << name;
        EXPECT_EQ(file->Read(buf, 16), 8u) << name << ": a short read at the end";
        EXPECT_EQ(buf[0], 2) << name;
        EXPECT_EQ(buf[7], 9) << name;
        EXPECT_EQ(file->Read(buf, 16), 0u) << name;
        EXPECT_EQ(file->Seek(-3, CFile::end), 7) << name;
        EXPECT_EQ(file->Seek(-1, CFile::begin), -1) << name << ": nothing before the start";
        file->SeekToBegin();
        EXPECT_EQ(file->GetPosition(), 0u) << name;
        EXPECT_EQ(file->GetLength(), 10u) << name;
    }
    EXPECT_EQ(memory.Seek(5, CFile::end), 10) << "a memory file that cannot grow has nothing past its end";
    EXPECT_EQ(memory.Detach(), copy.data());
    EXPECT_EQ(memory.GetLength(), 0u);
    disk.Close();
    EXPECT_FALSE(disk.IsOpen());
    EXPECT_TRUE(disk.GetFilePath().IsEmpty());
}

TEST(MfcArchive, ReadsThroughItsBufferAndGivesBackWhatItReadAhead)
{
    // 1000 bytes through the smallest buffer (128): reads cross the buffer's refills.
    TempFolder folder;
    const imgfix::Bytes data = Counting(1000);
    const std::wstring path = folder.Write(L"data.bin", data);
    struct Case {
        const char* name;
        std::vector<UINT> reads;
        UINT mode;
        ULONGLONG fileAfter; // where the file stands once the archive is gone
    } cases[] = {
        {"one byte", {1}, CArchive::load, 1},
        {"across refills", {100, 100, 300}, CArchive::load, 500},
        {"past the end", {900, 300}, CArchive::load, 1000},
        {"no give-back on delete", {1}, CArchive::load | CArchive::bNoFlushOnDelete, 128},
    };
    for (const Case& k : cases) {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
        {
            CArchive ar(&file, k.mode, 16);
            EXPECT_TRUE(ar.IsLoading());
            EXPECT_EQ(ar.GetFile(), &file);
            size_t at = 0;
            for (UINT n : k.reads) {
                std::vector<uint8_t> buf(n, 0xEE);
                const UINT want = UINT(std::min<size_t>(n, data.size() - at));
                ASSERT_EQ(ar.Read(buf.data(), n), want) << k.name;
                EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + want, data.begin() + long(at))) << k.name;
                at += want;
            }
        }
        EXPECT_EQ(file.GetPosition(), k.fileAfter) << k.name;
    }
}

TEST(MfcArchive, ValuesAreLittleEndianAndAStoringArchiveReadsNothing)
{
    imgfix::Bytes bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    CMemFile memory(bytes.data(), UINT(bytes.size()));
    CArchive ar(&memory, CArchive::load);
    DWORD d = 1;
    WORD w = 1;
    BYTE b = 0;
    ar >> d >> w >> b;
    EXPECT_EQ(d, 0x04030201u);
    EXPECT_EQ(w, 0x0605);
    EXPECT_EQ(b, 0x07);
    ar >> d;
    EXPECT_EQ(d, 0u) << "a short read leaves 0";

    CMemFile again(bytes.data(), UINT(bytes.size()));
    CArchive store(&again, CArchive::store);
    EXPECT_TRUE(store.IsStoring());
    EXPECT_EQ(store.Read(&d, 4), 0u);
}

TEST(MfcArchive, StreamReadsTheArchiveToItsEnd)
{
    imgfix::Bytes bytes = Counting(300);
    CMemFile memory(bytes.data(), UINT(bytes.size()));
    CArchive ar(&memory, CArchive::load, 128);
    uint8_t first = 0;
    ar >> first;
    CArchiveStream stream(&ar);
    IStream* asked = nullptr;
    EXPECT_EQ(stream.QueryInterface(__uuidof(IStream), reinterpret_cast<void**>(&asked)), S_OK);
    EXPECT_EQ(asked, &stream);
    ISequentialStream* seq = nullptr;
    EXPECT_EQ(stream.QueryInterface(__uuidof(ISequentialStream), reinterpret_cast<void**>(&seq)), S_OK);
    std::vector<uint8_t> rest(400);
    ULONG got = 0;
    EXPECT_EQ(stream.Read(rest.data(), 400, &got), S_OK);
    EXPECT_EQ(got, 299u);
    EXPECT_EQ(rest[0], 1);
    EXPECT_EQ(rest[298], uint8_t(299));
    EXPECT_EQ(stream.Read(rest.data(), 400, &got), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream.Read(nullptr, 4, &got), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream.Write(rest.data(), 1, nullptr), E_NOTIMPL);
}
