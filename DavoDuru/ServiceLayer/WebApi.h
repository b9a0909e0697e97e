// The web API of the settings pages: send a confirmation code to a mobile number, check a
// typed code, send a confirmation e-mail. Each request runs on a thread of its own and its
// answer comes back to the asking window as WM_WEBAPIRESULT with the request.
#pragma once

#include "mfc/afx.h"

#include <memory>
#include <string>

#define WM_WEBAPIRESULT (WM_USER + 900)

namespace shell {

// What a request asks of the web server (tagWebApiRequest::nType).
enum emWebApiType : INT { eWebApi_SendCode = 1, eWebApi_CheckCode = 2, eWebApi_SendMail = 3 };

struct tagWebApiRequest {
    INT nRequestId = 0;
    INT nType = 0; // 1 send a code to a mobile, 2 check a code, 3 send a confirmation e-mail
    INT nReserved = 0;
    HANDLE hThread = nullptr;
    HWND hWnd = nullptr;
    std::wstring strRetCode;
    std::wstring strRetMsg;
    std::wstring strAccount;
    std::wstring strPassword;
    std::string strPhoneNo;
    std::string strValidateCode;
    std::string strEmail;
    INT nWord1 = 1;
    INT nWord2 = 0;
};

// The next request number of the process (from 1).
INT NextWebApiRequestId();

// 1 when the request's thread runs. From then on the request belongs to the answer: the
// window that receives WM_WEBAPIRESULT takes it with TakeWebApiAnswer; a request whose window
// is null or gone, also gone after the answer was posted, is deleted here.
int PostWebApiRequest(tagWebApiRequest* request);

// The answer a window received (lParam of WM_WEBAPIRESULT), now the window's; null when it
// is no answer still waiting to be taken.
std::unique_ptr<tagWebApiRequest> TakeWebApiAnswer(LPARAM lParam);

// The answers posted and not yet taken (a window gone meanwhile frees its own at the next
// request's end).
size_t UntakenWebApiAnswers();

// The message shown for a result code.
std::wstring WebApiMessage(const std::wstring& code);

// The number of requests still running.
size_t PendingWebApiRequests();

// Runs the exchange of one request on the calling thread and fills its result code and
// message (the request thread's work, without the answer to the window).
void RunWebApiExchange(tagWebApiRequest* request);

} // namespace shell
