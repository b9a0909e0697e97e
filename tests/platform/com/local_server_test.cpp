// Activation of classes registered as local servers: what a caller gets when the class, its
// program or its proxy is missing, or when the program never connects.
#include "com/local_server.h"

#include "com/guid.h"
#include "com/registry.h"

#include <gtest/gtest.h>

struct IProbe : IUnknown {
    virtual HRESULT Ping() = 0;
};
VL_DEFINE_IID(IProbe, "{5A0C2E11-90B3-4D2F-8E61-0A1B2C3D4E01}");
VL_DEFINE_GUID(CLSID_Probe, "{5A0C2E11-90B3-4D2F-8E61-0A1B2C3D4E02}");

namespace {

// Writes the program as the default value, the one with the empty name, of the class's
// LocalServer32 key. ASSERT_TRUE leaves only this helper, so after a failed commit the calling
// test is marked failed but runs on.
void RegisterProgram(const std::wstring& program)
{
    vl::reg::Batch batch(vl::reg::Hive::ClassesRoot);
    batch.SetString(L"CLSID\\" + vl::com::GuidToString(CLSID_Probe) + L"\\LocalServer32", L"", program);
    ASSERT_TRUE(batch.Commit());
}

// Nothing looks at the result of Commit, so a key that is already missing cannot fail a test.
// TearDown relies on that after tests that register nothing.
void Unregister()
{
    vl::reg::Batch batch(vl::reg::Hive::ClassesRoot);
    batch.DeleteTree(L"CLSID\\" + vl::com::GuidToString(CLSID_Probe));
    batch.Commit();
}

HRESULT Create(IProbe** probe)
{
    return CoCreateInstance(CLSID_Probe, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IProbe), reinterpret_cast<void**>(probe));
}

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::com::SetLocalServerStartTimeout(500);
        // No test here expects an activation to succeed, so the factory may return null. The entry
        // still matters: without it IProbe would be an interface with no proxy, the case tested
        // separately with IClassFactory.
        vl::com::RegisterLocalProxy(__uuidof(IProbe), [](std::shared_ptr<vl::com::LocalChannel>, uint32_t) {
            return static_cast<IUnknown*>(nullptr);
        });
    }
    void TearDown() override { Unregister(); }
};

} // namespace

TEST_F(LocalServerTest, AClassWithoutARegistrationIsNotRegistered)
{
    Unregister();
    // A non-null start value, never dereferenced, lets the null check prove that the failed call
    // cleared the output.
    IProbe* probe = reinterpret_cast<IProbe*>(1);
    EXPECT_EQ(Create(&probe), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(probe, nullptr);
}

TEST_F(LocalServerTest, ProgramsThatCannotServeFailToStart)
{
    struct Case {
        const wchar_t* program;
        const char* why;
    };
    const Case cases[] = {
        {L"/nonexistent/velmor-capture", "the program is missing"},
        {L"\"/nonexistent/with space\" -x", "a quoted path that is missing"},
        // It starts and ends without connecting: the wait ends with the start time-out.
        {L"/bin/true", "the program never connects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RegisterProgram(c.program);
        IProbe* probe = nullptr;
        EXPECT_EQ(Create(&probe), CO_E_SERVER_EXEC_FAILURE);
        EXPECT_EQ(probe, nullptr);
    }
}

TEST_F(LocalServerTest, AnInterfaceWithoutAProxyDoesNotTravel)
{
    // The registered program can start, so the expected E_NOINTERFACE points at the interface. The
    // same program asked for IProbe gives CO_E_SERVER_EXEC_FAILURE.
    RegisterProgram(L"/bin/true");
    IUnknown* unk = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Probe, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IClassFactory),
                  reinterpret_cast<void**>(&unk)),
        E_NOINTERFACE);
}

TEST_F(LocalServerTest, AProgramStartedWithoutAParentWaitingFindsNobody)
{
    // A server program run by hand (not for an activation) reaches no meeting point.
    char arg0[] = "server", arg1[] = "-Embedding", arg2[] = "/other";
    char* withFlag[] = {arg0, arg1};
    char* withoutFlag[] = {arg0, arg2};
    // The count of 2 covers the program name and one argument, and only that argument differs
    // between the arrays.
    EXPECT_TRUE(vl::com::IsEmbeddingLaunch(2, withFlag));
    EXPECT_FALSE(vl::com::IsEmbeddingLaunch(2, withoutFlag));
    EXPECT_EQ(vl::com::ServeLocalServer(), 1);
}
