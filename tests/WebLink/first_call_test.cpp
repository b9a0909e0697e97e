// A program of its own, so that nothing has set the web server before: calls made before
// SetHttpInfo fail in the transport and fill nothing.
#include "WebLink/log_tail.h"
#include "WebLink_i.h"

#include <gtest/gtest.h>

namespace {

TEST(VLWebLinkFirstCall, CallsBeforeSetHttpInfoFillNothing)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        CComPtr<IVLWebLink> link;
        ASSERT_EQ(vl::com::CreateInstance<IVLWebLink>(CLSID_VLWebLink, &link), S_OK);
        vltest::LogTail log;

        ST_QDTaskArray tasks {};
        EXPECT_EQ(link->GetTaskList(100, 200, &tasks), S_OK);
        EXPECT_EQ(tasks.result, 0);
        EXPECT_EQ(tasks.nsize, 0u);
        EXPECT_EQ(tasks.dataarray, nullptr);

        INT submit = 77;
        EXPECT_EQ(link->CallResultHandler({}, &submit), S_OK);
        EXPECT_EQ(submit, 77);

        EXPECT_EQ(link->SetDialedInfo({}), S_FALSE);

        EXPECT_TRUE(log.Has("func HttpConnect::HttpGetMsg deal failed at 75")) << log.Text();
        EXPECT_TRUE(log.Has("func CQuickDialHttp::GetTaskList deal failed at 31"));
        EXPECT_TRUE(log.Has("func HttpConnect::HttpPostMsg deal failed at 145"));
        EXPECT_TRUE(log.Has("func CQuickDialHttp::SetDialedInfo deal failed at 153"));
    }
    CoUninitialize();
}

} // namespace
