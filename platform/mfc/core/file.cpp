/*
 * Reads binary data from disk files or from a block of memory, and buffers such reads for an
 * archive, which a COM stream can expose in turn. Bytes travel from CFile into the archive's
 * buffer and from there to the caller, so while an archive is loading the file's own position runs
 * ahead of what has been consumed. Closing the archive moves the file back to match, and so has to
 * happen while the file is still open.
 */
#include "mfc/file.h"

#include "win/files.h"

#include <algorithm>
#include <cstring>

// --- CFile ---------------------------------------------------------------------------------------

CFile::~CFile()
{
    if (m_hFile != hFileNull)
        CFile::Close();
}

BOOL CFile::Open(LPCWSTR path, UINT flags)
{
    // The previous file is let go before the arguments are checked, so a failed Open leaves the
    // object closed.
    Close();
    if (!path || (flags & (modeWrite | modeReadWrite | modeCreate)))
        return FALSE;
    DWORD share = 0;
    // The flags name what others are denied, Win32 names what they are allowed: denying write
    // leaves FILE_SHARE_READ.
    switch (flags & 0x70) {
    case shareDenyWrite:
        share = FILE_SHARE_READ;
        break;
    case shareDenyRead:
        share = FILE_SHARE_WRITE;
        break;
    case shareDenyNone:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default: // exclusive, or the old compatibility mode
        break;
    }
    HANDLE file = ::CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file)
        return FALSE;
    m_hFile = file;
    m_strFileName = path;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_hFile == hFileNull || !buffer || !count)
        return 0;
    DWORD got = 0;
    if (!::ReadFile(m_hFile, buffer, count, &got, nullptr))
        return 0;
    return got;
}

LONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (m_hFile == hFileNull)
        return -1;
    LONG high = LONG(offset >> 32);
    const DWORD low = ::SetFilePointer(m_hFile, LONG(offset & 0xFFFFFFFF), &high, from);
    // 0xFFFFFFFF is also a valid low half of a large position, so only the last error tells
    // failure from success.
    if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        return -1;
    return (LONGLONG(high) << 32) | low;
}

ULONGLONG CFile::GetLength() const
{
    if (m_hFile == hFileNull)
        return 0;
    DWORD high = 0;
    const DWORD low = ::GetFileSize(m_hFile, &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return 0;
    return (ULONGLONG(high) << 32) | low;
}

ULONGLONG CFile::GetPosition() const
{
    if (m_hFile == hFileNull)
        return 0;
    LONG high = 0;
    const DWORD low = ::SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        return 0;
    // Going through ULONG keeps a high half with its top bit set from being sign-extended.
    return (ULONGLONG(ULONG(high)) << 32) | low;
}

void CFile::Close()
{
    if (m_hFile != hFileNull)
        ::CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_strFileName.Empty();
}

// --- CMemFile ------------------------------------------------------------------------------------

void CMemFile::Attach(BYTE* buffer, UINT size, UINT)
{
    m_lpBuffer = buffer;
    // A null buffer counts as empty whatever size says, so Read stops before touching it.
    m_nFileSize = buffer ? size : 0;
    m_nPosition = 0;
}

BYTE* CMemFile::Detach()
{
    BYTE* buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = 0;
    m_nPosition = 0;
    return buffer;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    if (!buffer || m_nPosition >= m_nFileSize)
        return 0;
    const UINT n = UINT(std::min<SIZE_T>(count, m_nFileSize - m_nPosition));
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return n;
}

LONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = from == begin ? 0 : from == current ? LONGLONG(m_nPosition) : LONGLONG(m_nFileSize);
    // A target before the start fails and leaves the position alone: from position 40, an offset
    // of -50 gives -1.
    if (from > end || offset < -base)
        return -1;
    // Without growth there is nothing past the end to seek to.
    m_nPosition = SIZE_T(std::min<LONGLONG>(base + offset, LONGLONG(m_nFileSize)));
    return LONGLONG(m_nPosition);
}

// --- CArchive ------------------------------------------------------------------------------------

CArchive::CArchive(CFile* file, UINT mode, int bufSize, void* buffer) : m_pFile(file), m_nMode(mode)
{
    m_nBufSize = UINT(std::max(bufSize, 128));
    if (buffer) {
        m_lpBufStart = static_cast<BYTE*>(buffer);
    } else {
        m_own.resize(m_nBufSize);
        m_lpBufStart = m_own.data();
    }
}

CArchive::~CArchive()
{
    // Close may still seek in the file, so the CFile must outlive an archive that was not closed
    // earlier.
    if (m_nMode & bNoFlushOnDelete)
        Abort();
    else
        Close();
}

UINT CArchive::Read(void* buffer, UINT count)
{
    if (!m_pFile || !IsLoading() || !buffer)
        return 0;
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        // Refills only once the buffer is used up. With a 128-byte buffer and full reads, asking
        // for 200 copies 128, refills, copies 72 and leaves 56 for the next call.
        if (m_nCur == m_nMax) {
            m_nCur = m_nMax = 0;
            m_nMax = m_pFile->Read(m_lpBufStart, m_nBufSize);
            if (m_nMax == 0)
                break;
        }
        const UINT n = std::min(count - done, m_nMax - m_nCur);
        std::memcpy(out + done, m_lpBufStart + m_nCur, n);
        m_nCur += n;
        done += n;
    }
    return done;
}

void CArchive::Close()
{
    // Gives back what was read ahead, 56 bytes in that case, so that the file's next reader starts
    // right after the last byte consumed. The unsigned difference is widened before it is negated.
    if (m_pFile && IsLoading() && m_nMax != m_nCur)
        m_pFile->Seek(-LONGLONG(m_nMax - m_nCur), CFile::current);
    m_nCur = m_nMax = 0;
    m_pFile = nullptr;
}

// --- CArchiveStream ------------------------------------------------------------------------------

HRESULT CArchiveStream::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(ISequentialStream) || iid == __uuidof(IStream)) {
        *ppv = static_cast<IStream*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CArchiveStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    const ULONG got = m_pArchive ? m_pArchive->Read(pv, cb) : 0;
    if (pcbRead)
        *pcbRead = got;
    // A short or empty read still succeeds; only the count in pcbRead shows that the data ran out.
    return S_OK;
}
