// MFC's files and archives, the reading side: CFile over a kernel file handle, CMemFile over
// a caller's buffer, CArchive reading a file through its own buffer, and CArchiveStream, an
// IStream over a loading archive for readers that take streams (OleLoadPicture).
//
// Nothing here throws: a file that cannot be opened is a FALSE from Open, a read past the end
// a short count. Opening for writing, and storing archives, are not offered.
#pragma once

#include "mfc/cstring.h"
#include "mfc/ole.h"

#include <vector>

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    static inline const HANDLE hFileNull = nullptr;

    CFile() = default;
    // Takes over an open handle; the file closes it.
    explicit CFile(HANDLE file) : m_hFile(file) {}
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE when the file cannot be opened for reading, or when writing or creating is asked.
    // The share flags hold against our own writers (CreateFileW).
    virtual BOOL Open(LPCWSTR path, UINT flags);
    // Up to `count` bytes; fewer at the end of the file, 0 past it or when not open.
    virtual UINT Read(void* buffer, UINT count);
    // The new position from the start, or -1 when the move is refused (before the start, not open).
    virtual LONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return ULONGLONG(Seek(0, end)); }
    virtual ULONGLONG GetLength() const;
    virtual ULONGLONG GetPosition() const;
    virtual void Close();
    virtual void Abort() { Close(); }
    CString GetFilePath() const { return m_strFileName; }
    BOOL IsOpen() const { return m_hFile != hFileNull; }
    operator HANDLE() const { return m_hFile; }

    HANDLE m_hFile = hFileNull;

protected:
    CString m_strFileName;
};

// A file in memory. Attached to a caller's buffer it reads that buffer and never grows.
class CMemFile : public CFile {
public:
    CMemFile() = default;
    CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0) { Attach(buffer, size, growBytes); }
    ~CMemFile() override { Close(); }

    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
    // Hands the buffer back; the file is empty afterwards.
    BYTE* Detach();

    BOOL Open(LPCWSTR, UINT) override { return FALSE; }
    UINT Read(void* buffer, UINT count) override;
    LONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    ULONGLONG GetPosition() const override { return m_nPosition; }
    void Close() override { Detach(); }

private:
    BYTE* m_lpBuffer = nullptr;
    SIZE_T m_nFileSize = 0;
    SIZE_T m_nPosition = 0;
};

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // A loading archive reads the file ahead through a buffer of `bufSize` bytes (at least
    // 128); `buffer` is the caller's when given. A storing archive reads nothing.
    CArchive(CFile* file, UINT mode, int bufSize = 4096, void* buffer = nullptr);
    // Closes the archive unless bNoFlushOnDelete was given.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return !IsLoading(); }
    CFile* GetFile() const { return m_pFile; }

    // Up to `count` bytes; fewer only at the end of the file.
    UINT Read(void* buffer, UINT count);
    // Gives the bytes read ahead back to the file (its position is then just past what was
    // read through the archive) and lets go of the file, which stays open.
    void Close();
    // Lets go of the file without giving anything back.
    void Abort() { m_pFile = nullptr; }

    CArchive& operator>>(BYTE& value) { return Get(value); }
    CArchive& operator>>(WORD& value) { return Get(value); }
    CArchive& operator>>(DWORD& value) { return Get(value); }
    CArchive& operator>>(int& value) { return Get(value); }

private:
    // Fixed-size values are little-endian, as the archive writes them; a short read leaves 0.
    template <class T>
    CArchive& Get(T& value)
    {
        BYTE bytes[sizeof(T)] = {};
        const UINT got = Read(bytes, sizeof(T));
        value = 0;
        if (got == sizeof(T))
            for (size_t i = sizeof(T); i-- > 0;)
                value = T((ULONGLONG(value) << 8) | bytes[i]);
        return *this;
    }

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_own;
    BYTE* m_lpBufStart = nullptr;
    UINT m_nBufSize = 0;
    UINT m_nCur = 0; // next byte to hand out
    UINT m_nMax = 0; // end of the bytes read ahead
};

// A stream over a loading archive, for as long as the archive lives. It lives on the caller's
// stack: references are not counted and it is never deleted through Release. Reading only;
// the rest answers E_NOTIMPL.
class CArchiveStream : public IStream {
public:
    explicit CArchiveStream(CArchive* archive) : m_pArchive(archive) {}
    virtual ~CArchiveStream() = default;

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    CArchive* m_pArchive;
};
