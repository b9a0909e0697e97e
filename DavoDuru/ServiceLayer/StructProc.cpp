/*
 * Copies service records into the main program's own records. Texts are duplicated on the heap or
 * cut into fixed buffers, and a null source or target makes a record conversion do nothing.
 */
#include "StructProc.h"

#include "kxhelp/TString.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace shell {

LPWSTR CStructProc::AllocAndCopy(const wchar_t* text)
{
    return CTString::AllocAndCopy(text);
}

void CStructProc::CopyBalanceResponse(const tagVLALayerPullBalanceEtcResponse* src,
    tagVLALayerPullBalanceEtcResponse* dst)
{
    if (src && dst)
        *dst = *src;
}

namespace {

// A null source leaves the buffer as it was. With N = 4, "abcde" becomes "abc" and the terminator.
template <size_t N>
void CopyCut(wchar_t (&dst)[N], const wchar_t* src)
{
    if (!src)
        return;
    size_t i = 0;
    // The bound i + 1 < N keeps one slot free, so the terminator written at i stays inside dst.
    for (; src[i] && i + 1 < N; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

} // namespace

void CStructProc::OrgMsgToSysIMessage(const tagVLALayerIMNoticeMessage* src, tagSystemIMessageDetail* dst)
{
    if (!src || !dst)
        return;
    const tagVLALayerIMessageDetail& d = src->IMessageDetail;
    dst->llMsgId = d.llMsgId;
    dst->llAccontInternalId = d.llUserId;
    dst->llOrgId = d.llOrgId;
    dst->llAccontDetailId = d.llUserDetailId;
    dst->eType = tagESystemIMessageType(INT(d.nType));
    dst->eState = tagESystemIMessageState(0);
    CopyCut(dst->TOrgShortName, d.pstrShortName);
    CopyCut(dst->TAreaCode, d.pstrAreaCode);
    CopyCut(dst->TConutryCode, d.pstrCountryType);
    CopyCut(dst->TMsgTitle, d.pstrMsgTitle);
    CopyCut(dst->TMsgContent, d.pstrInstantMsgContent);
    CopyCut(dst->TWebUrl, src->pstrViewUrl);
    CopyCut(dst->TCreateDT, src->pstrCreateTime);
}

} // namespace shell
