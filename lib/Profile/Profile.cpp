#include "Profile.h"

#include "Desktop.h"
#include "ExchangeFile.h"
#include "Foxmail.h"
#include "VCard.h"

#include "win/debug.h"

#include <fstream>
#include <mutex>

namespace profile {

// What one load leaves behind: the rows and sources it skipped. A load replaces it.
class CAddressBookReader {
public:
    std::vector<ProfileReadProblem> problems;
};

} // namespace profile

namespace {

// The writer's notice to the user. The library has no window of its own; the notice goes
// to the debug output until a message box can be shown from here.
void NoticeCreateFailed(const std::string& detail)
{
    OutputDebugStringA(("提示: 创建文件失败! (" + detail + ")\n").c_str());
}

// The last list appended to and its last node, so that reading a book of n rows does not
// walk the list n times; walked on from there in case a node was added elsewhere. One for
// the process: a list may be cleared by another profile object than the one that built it.
struct AppendPoint {
    std::mutex lock;
    Node* head = nullptr;
    Node* tail = nullptr;
} g_append;

void ForgetAppendPoint()
{
    std::lock_guard lock(g_append.lock);
    g_append.head = g_append.tail = nullptr;
}

// Gives the problems of a whole source that a reader recorded without plain words the
// notice the user sees for that source.
void Explain(std::vector<ProfileReadProblem>& problems, const std::string& notice)
{
    for (ProfileReadProblem& p : problems)
        if (p.line == 0 && p.notice.empty())
            p.notice = notice;
}

void DeleteList(Node* head)
{
    while (head) {
        Node* next = head->pNext;
        delete head->pInfo;
        delete head;
        head = next;
    }
}

} // namespace

CProfile::CProfile() = default;

CProfile::CProfile(const CProfile& other) : ProfileDll(), m_pFileName(other.m_pFileName)
{
}

CProfile& CProfile::operator=(const CProfile& other)
{
    if (this != &other) {
        Release();
        m_pFileName = other.m_pFileName;
    }
    return *this;
}

CProfile::~CProfile()
{
    delete m_pReader;
}

void CProfile::Release()
{
    delete m_pReader;
    m_pReader = nullptr;
}

void CProfile::SetFileName(std::string* pFileName)
{
    m_pFileName = pFileName;
}

void CProfile::NewReader()
{
    delete m_pReader;
    m_pReader = new profile::CAddressBookReader;
}

const std::vector<ProfileReadProblem>& CProfile::GetReadProblems() const
{
    static const std::vector<ProfileReadProblem> none;
    return m_pReader ? m_pReader->problems : none;
}

Node* CProfile::LoadContents(int nType, Node* pHead)
{
    switch (nType) {
    case eProfileSourceOutlook:
        return LoadOutLookAddressFromOffice(pHead);
    case eProfileSourceFoxmail:
        return LoadFoxmailAddress(pHead);
    case eProfileSourceVCard:
        return LoadVCardAddress(pHead);
    default:
        return LoadOutLookAddress(pHead);
    }
}

Node* CProfile::LoadFoxmailAddress(Node* pHead)
{
    NewReader();
    profile::Records records;
    profile::ReadFoxmail(m_pFileName, records, m_pReader->problems);
    Explain(m_pReader->problems, "未找到 Foxmail 通讯录，或无法读取");
    return profile::AppendRecords(pHead, records, 1);
}

Node* CProfile::LoadOutLookAddress(Node* pHead)
{
    NewReader();
    profile::Records records;
    profile::ReadThunderbird(records, m_pReader->problems);
    return profile::AppendRecords(pHead, records, 1);
}

Node* CProfile::LoadOutLookAddressFromOffice(Node* pHead)
{
    NewReader();
    profile::Records records;
    const bool given = m_pFileName && !m_pFileName->empty();
    profile::ReadOutlookDataFile(m_pFileName, pHead, records, m_pReader->problems);
    Explain(m_pReader->problems, given ? "readpst 未安装或转换失败" : "未选择 Outlook 数据文件");
    return profile::AppendRecords(pHead, records, 1);
}

Node* CProfile::LoadVCardAddress(Node* pHead)
{
    NewReader();
    profile::Records records;
    if (!m_pFileName || m_pFileName->empty())
        m_pReader->problems.push_back({0, "no vCard file or folder was given", "未选择 vCard 文件或文件夹"});
    else
        profile::ReadVCardPath(*m_pFileName, records, m_pReader->problems);
    Explain(m_pReader->problems, "无法读取 vCard 文件");
    return profile::AppendRecords(pHead, records, 1);
}

BOOL CProfile::PutInfoToFile(Node* pHead, std::string strPath)
{
    std::string error;
    if (profile::WriteExchangeFile(pHead, strPath, error))
        return TRUE;
    NoticeCreateFailed(error);
    return FALSE;
}

Node* CProfile::LoadFileToInfo(std::string strPath)
{
    NewReader();
    std::ifstream in(strPath, std::ios::binary);
    if (!in) {
        m_pReader->problems.push_back({0, "cannot open " + strPath});
        return nullptr;
    }
    std::string bytes;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    profile::ExchangeRead read = profile::ParseExchangeFile(bytes);
    m_pReader->problems = std::move(read.problems);
    return profile::AppendRecords(nullptr, read.records, 0);
}

void CProfile::InitializeList(Node** ppHead)
{
    if (ppHead)
        *ppHead = nullptr;
    ForgetAppendPoint();
}

int CProfile::AddItem(email_info& info, Node** ppHead)
{
    if (!ppHead)
        return 0;
    Node* node = new (std::nothrow) Node;
    if (!node)
        return 0;
    node->pInfo = &info;
    if (!*ppHead) {
        node->bFirst = 1;
        *ppHead = node;
        std::lock_guard lock(g_append.lock);
        g_append.head = g_append.tail = node;
        return 1;
    }
    std::lock_guard lock(g_append.lock);
    Node* tail = *ppHead == g_append.head && g_append.tail ? g_append.tail : *ppHead;
    while (tail->pNext)
        tail = tail->pNext;
    tail->pNext = node;
    g_append.head = *ppHead;
    g_append.tail = node;
    return 1;
}

void CProfile::ClearListIsFull(Node** ppHead)
{
    if (!ppHead)
        return;
    DeleteList(*ppHead);
    *ppHead = nullptr;
    ForgetAppendPoint();
}

void CProfile::CopyToNode(const email_info& info, Node* pNode)
{
    if (!pNode)
        return;
    if (!pNode->pInfo)
        pNode->pInfo = new email_info;
    *pNode->pInfo = info;
}

void CProfile::ChinaStringChangeEnglishString(std::string& text)
{
    static const std::pair<const char*, const char*> signs[] = {
        {"（", "("}, {"）", ")"}, {"【", "["}, {"】", "]"}, {"＋", "+"}, {"－", "-"}, {"＃", "#"},
    };
    for (const auto& [from, to] : signs)
        profile::ReplaceAll(text, from, to);
}
