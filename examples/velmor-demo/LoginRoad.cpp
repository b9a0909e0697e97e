// Road 1: login with a scenario account (after a wrong password), the post-login pulls, and
// at the end a link drop after login.
#include "RoadContext.h"

#include "VLContactAppCom_i.h"
#include "VLServiceM_records.h"

namespace vldemo {

namespace {

// The account as the services show it after the post-login pulls.
void ReportAccount(RoadContext& ctx)
{
    CComPtr<IVLAccountService> account;
    vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account);
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    if (!account || account->GetSimpleDisplayInfo(&info) != S_OK) {
        ctx.Report("login", "account pulled", false);
        return;
    }
    auto w = [](const wchar_t* s) { return std::wstring(s ? s : L""); };
    std::wstring who = w(info.Name) + L" @ " + w(info.Identity) + L" (org " + std::to_wstring(info.curllOrgId) +
        L"), seat " + w(info.ListenPhone.pstrArea) + L"-" + w(info.ListenPhone.pstrPhone);
    ctx.Report("login", "account pulled", info.Name && info.curllOrgId != 0, U8(who));
    vlsm::FreeAccountSimpleInfo(&info);
}

// The number the call road calls, typed as the user would type it, looked up in the
// synchronised address book.
void ReportContactLookup(RoadContext& ctx)
{
    CComPtr<IVLContactService> contacts;
    vl::com::CreateInstance<IVLContactService>(CLSID_VLContactService, &contacts);
    if (!contacts) {
        ctx.Report("login", "contact found by a typed number", false, "no contact service");
        return;
    }
    const std::string typed = ctx.options.contactNumber;
    CComBSTR input(Wide(typed).c_str());
    VLSV_PHONE_INFO formatted {};
    VARIANT found;
    VariantInit(&found);
    contacts->FindContactByInputPhone(0, input, &formatted, &found);
    CComPtr<IContact> contact;
    if (found.vt == 0x4000 && vl::com::ByRefAddress(&found))
        contact.Attach(static_cast<IContact*>(vl::com::ByRefAddress(&found)));
    CComBSTR name;
    LONG org = 0;
    if (contact) {
        contact->get_Name(&name);
        contact->get_OrgServerID(&org);
    }
    for (LPWSTR p : {formatted.pstrCountry, formatted.pstrArea, formatted.pstrPhone, formatted.pstrExtend})
        CoTaskMemFree(p);
    ctx.Report("login", "contact found by a typed number", name && U8(std::wstring(name)) == ctx.options.contactName,
        typed + " -> " + (name ? U8(std::wstring(name)) : std::string("nobody")) + " (org " + std::to_string(org) + ")");
}

} // namespace

bool RunLoginRoad(RoadContext& ctx)
{
    const RoadOptions& options = ctx.options;
    // A wrong password first, in a session of its own.
    if (options.wrongPassword) {
        CComPtr<IVLServiceSession> first;
        DWORD cookie = 0;
        size_t from = ctx.events.Size();
        if (ctx.OpenSession(first, cookie)) {
            CComBSTR user(Wide(options.account).c_str()), pw(L"not-the-password");
            first->Login(user, pw, 0);
        }
        std::string state = ctx.events.WaitForPrefix("state 0 0 2 ", from);
        ctx.Report("login", "wrong password refused", state == "state 0 0 2 用户名或密码错误", state);
        if (first)
            AtlUnadvise(first, __uuidof(_IVLServiceSessionEvents), cookie);
    }

    bool started = ctx.OpenSession(ctx.session, ctx.sessionCookie);
    if (!ctx.Report("setup", "service session created and its engine started", started))
        return false;
    IVLServiceSession* session = ctx.session;
    emVLSV_MODEL_STATE auth = eVLSV_MODEL_STATE_UNKNOWN, contacts = auth, engine = auth;
    session->GetModelState(eVLSV_MODEL_VLUSERAPP, &auth);
    session->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &contacts);
    session->GetModelState(eVLSV_MODEL_QPKERNEL, &engine);
    ctx.Report("setup", "component states", true,
        "authentication " + std::to_string(auth) + ", contacts " + std::to_string(contacts) + ", telephony " +
            std::to_string(engine) + " (0 running, 1 not there, 2 created)");

    const size_t from = ctx.events.Size();
    ctx.loginMark = from;
    CComBSTR user(Wide(options.account).c_str()), pw(Wide(options.password).c_str());
    session->Login(user, pw, 0);
    for (const char* step : {"notify 0 0 2 正在登录      ", "notify 0 0 2 正在登录.     ",
             "notify 0 0 2 正在登录..    ", "notify 0 0 2 正在登录...   ", "notify 0 0 2 正在登录....  ",
             "notify 0 0 2 正在登录..... "}) {
        std::string line = ctx.events.WaitForPrefix(step, from);
        ctx.Report("login", "progress", !line.empty(), std::string(step).substr(13));
    }
    std::string online = ctx.events.WaitForPrefix("notify 0 0 1 正在下载联系人", from);
    std::string ready = online.empty() ? ctx.events.WaitForPrefix("state 0 1 2", from, 1000) : "";
    bool loggedIn = !online.empty() || !ready.empty();
    session->GetModelState(eVLSV_MODEL_VLUSERAPP, &auth);
    ctx.Report("login", "account online", loggedIn && auth == eVLSV_MODEL_STATE_RUNNING,
        online.empty() ? ready : "online; waiting for the contacts application (正在下载联系人)");
    if (!loggedIn)
        return false;
    session->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &contacts);
    if (contacts == eVLSV_MODEL_STATE_NOREG) {
        ctx.Report("login", "contacts synchronised and session ready: skipped, the contacts application is not "
                            "registered beside the service manager",
            true);
    } else {
        // The address book is synchronised after the account is online; the session is ready
        // once the contacts application reports its first synchronisation done.
        std::string state = ready.empty() ? ctx.events.WaitForPrefix("state 0 1 2", from) : ready;
        session->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &contacts);
        ctx.Report("login", "contacts synchronised and session ready",
            !state.empty() && contacts == eVLSV_MODEL_STATE_RUNNING, state);
        ReportContactLookup(ctx);
    }
    ReportAccount(ctx);
    return true;
}

void RunLinkDropRoad(RoadContext& ctx)
{
    // The call road may have broken the link already, under a call: what the session heard of
    // that counts; otherwise the double drops it now.
    size_t mark = ctx.linkBrokenMark.value_or(ctx.events.Size());
    std::string drop = ctx.linkBrokenMark ? std::string(R"({"ok": true})")
                                          : ctx.control.Request(R"({"cmd":"drop","how":"close"})");
    std::string notice = ctx.events.WaitForPrefix("notify 0 0 2 连接服务器超时", mark);
    std::string state = ctx.events.WaitForPrefix("state 2 0 2", mark);
    ctx.Report("login", "link drop gives the offline notice and state event",
        Control::Ok(drop) && !notice.empty() && !state.empty(), notice.empty() ? drop : notice);
}

} // namespace vldemo
