// A web client that answers at once from what the benchmark asks of it: `tasks` tasks and
// `numbers` numbers per list while `filling`, and a refusal otherwise.
#pragma once

#include "WebLink_i.h"

#include "com/atl.h"

#include <atomic>
#include <string>

namespace qdbench {

// Answers the web-client interface from memory, so a timed call includes no network wait. A
// benchmark sets the two counts, raises filling, makes its calls and lowers it again; only filling
// is atomic, so the counts must not change while another thread may be reading them. The two list
// methods allocate their arrays with the COM task allocator and leave them to the caller. The
// remaining methods report success and leave their outputs untouched.
class StandInWeb : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVLWebLink> {
public:
    BEGIN_COM_MAP(StandInWeb)
        COM_INTERFACE_ENTRY(IVLWebLink)
    END_COM_MAP()

    std::atomic<bool> filling {false};
    ULONG tasks = 10;
    ULONG numbers = 1000;

    HRESULT Init() override { return S_OK; }
    HRESULT GetTaskList(ULONGLONG, ULONGLONG, ST_QDTaskArray* a) override
    {
        // The refusal is still S_OK: the array, result included, stays as the caller passed it, so
        // the HRESULT does not tell the two cases apart.
        if (!filling)
            return S_OK;
        a->result = 1;
        a->nsize = tasks;
        a->dataarray = static_cast<ST_QDTask*>(CoTaskMemAlloc(sizeof(ST_QDTask) * tasks));
        // Ids start at 1 but names and days follow i: the first task is id 1, "任务0", dated
        // 2015-09-10.
        for (ULONG i = 0; i < tasks; ++i)
            a->dataarray[i] = {i + 1, vl::com::TaskStrDup(L"任务" + std::to_wstring(i)), vl::com::TaskStrDup(L"王芳"),
                vl::com::TaskStrDup(L"2015-09-" + std::to_wstring(10 + i) + L" 09:00:00"), 1, numbers, 3};
        return S_OK;
    }
    HRESULT GetPhoneList(INT taskid, ULONGLONG, ULONGLONG, INT, EN_QDPhoneStatus, ST_QDPhoneInfoArray* a) override
    {
        if (!filling)
            return S_OK;
        a->result = 1;
        a->nsize = numbers;
        a->dataarray = static_cast<ST_QDPhoneInfo*>(CoTaskMemAlloc(sizeof(ST_QDPhoneInfo) * numbers));
        // The task id is part of the row id: task 2 gets 200000, 200001 and so on, distinct
        // between tasks up to 100,000 numbers each.
        for (ULONG i = 0; i < numbers; ++i)
            a->dataarray[i] = {ULONG(taskid) * 100000 + i, 7, vl::com::TaskStrDup(L"张三"),
                vl::com::TaskStrDup(L"138" + std::to_wstring(10000000 + i)), vl::com::TaskStrDup(L"老客户"),
                vl::com::TaskStrDup(L"广东"), vl::com::TaskStrDup(L"深圳"), 2, 1, 1};
        return S_OK;
    }
    HRESULT SetDialedInfo(ST_QDCallResult) override { return S_OK; }
    HRESULT GetDialedInfoList(INT, ULONGLONG, INT, ULONGLONG, EN_QDPhoneStatus, ST_QDFollowInfoArray*) override
    {
        return S_OK;
    }
    HRESULT GetDialedInfoRank(INT, ULONGLONG, EN_QDRankTarget, ST_QDRankArray*) override { return S_OK; }
    HRESULT GetPhoneStatusCount(INT, ULONGLONG, ULONGLONG, ST_QDPhoneStatusCountArray*) override { return S_OK; }
    HRESULT GetPhoneDialedInfoCount(INT, ULONGLONG, INT, ULONGLONG, ST_QDPhoneDialInfo*) override { return S_OK; }
    HRESULT GetTaskProgress(INT, ULONGLONG, ULONGLONG, ST_QDTaskProgress*) override { return S_OK; }
    HRESULT PostPhoneCollection(ST_QDPhoneCollection) override { return S_OK; }
    HRESULT SetHttpInfo(BSTR, USHORT) override { return S_OK; }
    HRESULT GetPhoneIdFromNum(ULONGLONG, ULONGLONG, BSTR, ST_QDGetPhoneIdFromNum*) override { return S_OK; }
    HRESULT CallResultHandler(ST_QDCallResult, INT*) override { return S_OK; }
    HRESULT ClientSendSMS(ST_QDSendSMS, ST_QDSendSMSResp*) override { return S_OK; }
};

} // namespace qdbench
