// The import engine against the fake address book: rows built from records, the context
// reset for each test, and the run's window side counted.
#pragma once

#include "fake_book.h"

#include "ImportEngine.h"
#include "ImportText.h"
#include "kxhelp/PhoneHelper.h"

#include <gtest/gtest.h>

using namespace contactio;

class RecordingEngine : public CImportEngine {
public:
    int requestsSent = 0, answered = 0, toCorrect = 0, finished = 0;

protected:
    void OnUploadRequestSent() override { ++requestsSent; }
    void OnContactAnswered() override { ++answered; }
    void OnRowsToCorrect() override { ++toCorrect; }
    void OnUploadFinished() override { ++finished; }
};

// A valid contact row: a name and one mobile with the comma the file reader appends.
inline email_info Person(const char* name, const char* mobile = "13812345678,")
{
    email_info info;
    info.strName = name;
    info.strMobile = mobile;
    return info;
}

inline email_info HeaderRow()
{
    email_info info;
    info.strGroup = "分组";
    info.strName = "姓名";
    info.strMobile = "移动电话";
    return info;
}

inline Node* RowAt(Node* head, int index)
{
    for (; head && index > 0; --index)
        head = head->pNext;
    return head;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        book = std::make_shared<FakeBook>();
        engine.m_pContactService = MakeContactService(book);
        g_pImportList = nullptr;
        g_bImportFromFile = 1;
        g_bSkipFirstRow = 1;
        g_nImportGroupID = 1; // 我的好友
    }
    void TearDown() override
    {
        profile.ClearListIsFull(&g_pImportList);
        engine.m_pContactService.Release();
        CPhoneHelper::Reset();
        CoUninitialize();
    }
    // The rows of a file import: the header line first.
    void FileRows(std::vector<email_info> rows)
    {
        profile.AddItem(*new email_info(HeaderRow()), &g_pImportList);
        for (auto& r : rows)
            profile.AddItem(*new email_info(r), &g_pImportList);
    }
    void BookRows(std::vector<email_info> rows)
    {
        g_bImportFromFile = 0;
        for (auto& r : rows)
            profile.AddItem(*new email_info(r), &g_pImportList);
    }
    // A run as the wizard's step starts it: checks, then the first request.
    void StartRun()
    {
        engine.CheckAllRows(g_pImportList);
        engine.m_bUploading = 1;
        engine.ContinueRun(engine.UploadNext(g_pImportList));
    }

    BookPtr book;
    RecordingEngine engine;
    CProfile profile;
};
