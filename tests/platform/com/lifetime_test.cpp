// Lifetimes the COM layer keeps for everyone: an object's count through its destruction,
// a release that was never taken, counted event sinks that their owner detaches, and the
// owning wrappers of handed-out records. Counting fixtures show a double destruction, a leak
// or a late event as a wrong number.
#include "com/atl.h"
#include "com/owned_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Interfaces of the fixtures (their identifiers are declared at global scope).
struct ITicker : IUnknown {
    virtual HRESULT Tick() = 0;
};
VL_DEFINE_IID(ITicker, "{3B0F6C1E-2A57-4D3B-9E61-6F4C8D2A9B10}");

struct _ITickEvents : IUnknown {
    virtual HRESULT OnTick(LONG n) = 0;
};
VL_DEFINE_IID(_ITickEvents, "{5E2A1D74-90C3-4B8E-A1F2-7D3C6B5E4A21}");

namespace {

struct Counts {
    int finalReleases = 0;
    int destructions = 0;
    bool aliveDuringFinalRelease = true;
};

// FinalRelease takes and drops references to its own object, as a teardown that hands the
// object to a helper might.
class CTicker : public CComObjectRootEx<CComMultiThreadModel>, public ITicker {
public:
    BEGIN_COM_MAP(CTicker)
    COM_INTERFACE_ENTRY(ITicker)
    END_COM_MAP()

    HRESULT Tick() override { return S_OK; }
    void FinalRelease()
    {
        ++counts->finalReleases;
        ITicker* self = this;
        self->AddRef();
        self->AddRef();
        self->Release();
        self->Release();
        counts->aliveDuringFinalRelease = InternalAddRefIfAlive();
    }
    ~CTicker() { ++counts->destructions; }

    Counts* counts = nullptr;
};

CComObject<CTicker>* NewTicker(Counts& counts)
{
    CComObject<CTicker>* p = nullptr;
    EXPECT_EQ(CComObject<CTicker>::CreateInstance(&p), S_OK);
    p->counts = &counts;
    return p;
}

TEST(ObjectLifetime, FinalReleaseMayTakeAndDropReferencesWithoutASecondDestruction)
{
    Counts counts;
    CComObject<CTicker>* p = NewTicker(counts);
    EXPECT_EQ(p->AddRef(), 1u);
    EXPECT_EQ(p->AddRef(), 2u);
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(counts.finalReleases, 1);
    EXPECT_EQ(counts.destructions, 1);
    EXPECT_FALSE(counts.aliveDuringFinalRelease);
}

TEST(ObjectLifetime, AddRefIfAliveOnlyBetweenFirstAndLastReference)
{
    Counts counts;
    CComObject<CTicker>* p = NewTicker(counts);
    EXPECT_FALSE(p->InternalAddRefIfAlive()); // no reference yet
    p->AddRef();
    EXPECT_TRUE(p->InternalAddRefIfAlive());
    p->Release();
    p->Release();
    EXPECT_EQ(counts.destructions, 1);
}

TEST(ObjectLifetimeDeathTest, ReleaseBelowZeroStopsACheckedBuild)
{
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a shipped build logs the fault and leaves the count at 0";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Counts counts;
    CComObject<CTicker>* p = NewTicker(counts);
    EXPECT_DEATH(p->Release(), "released below zero");
    p->AddRef();
    p->Release();
    EXPECT_EQ(counts.destructions, 1);
}

// ---- counted sinks ------------------------------------------------------------------------

struct Receiver {
    std::atomic<int> ticks {0};
    LONG last = 0;
};

std::atomic<int> g_sinksAlive {0};

class CTickSink final : public CCountedSink<_ITickEvents, Receiver> {
public:
    explicit CTickSink(Receiver* r) : CCountedSink(r) { ++g_sinksAlive; }
    ~CTickSink() override { --g_sinksAlive; }
    HRESULT OnTick(LONG n) override
    {
        WithOwner([&](Receiver& r) {
            ++r.ticks;
            r.last = n;
        });
        return S_OK;
    }
};

class CPlainSink final : public CCountedSink<_ITickEvents> {
public:
    CPlainSink() { ++g_sinksAlive; }
    ~CPlainSink() override { --g_sinksAlive; }
    HRESULT OnTick(LONG) override { return S_OK; }
};

TEST(CountedSink, BornWithItsCreatorsReferenceAndGoesWithTheLast)
{
    auto* sink = new CPlainSink();
    EXPECT_EQ(g_sinksAlive, 1);
    void* p = nullptr;
    ASSERT_EQ(sink->QueryInterface(__uuidof(_ITickEvents), &p), S_OK);
    EXPECT_EQ(p, static_cast<_ITickEvents*>(sink));
    EXPECT_EQ(sink->QueryInterface(__uuidof(ITicker), &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(sink->Release(), 1u); // the query's reference
    EXPECT_EQ(sink->Release(), 0u);
    EXPECT_EQ(g_sinksAlive, 0);
}

TEST(CountedSink, EventsAfterDetachGoNowhereWhileTheSourceStillHoldsTheSink)
{
    auto receiver = std::make_unique<Receiver>();
    auto* sink = new CTickSink(receiver.get());
    _ITickEvents* source = sink; // what a connection point would hold
    source->AddRef();

    source->OnTick(7);
    EXPECT_EQ(receiver->ticks, 1);
    EXPECT_EQ(receiver->last, 7);

    sink->Detach();
    sink->Release(); // the owner's reference
    receiver.reset(); // the owner is gone
    EXPECT_EQ(g_sinksAlive, 1);
    source->OnTick(8); // a late event
    source->Release();
    EXPECT_EQ(g_sinksAlive, 0);
}

TEST(CountedSink, DetachWaitsForTheRunningEvent)
{
    Receiver receiver;
    auto* sink = new CTickSink(&receiver);
    std::atomic<bool> stop {false};
    std::thread source([&] {
        while (!stop)
            sink->OnTick(1);
    });
    while (receiver.ticks < 100)
        std::this_thread::yield();
    sink->Detach();
    const int afterDetach = receiver.ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(receiver.ticks, afterDetach);
    stop = true;
    source.join();
    sink->Release();
}

// ---- owning record wrappers --------------------------------------------------------------

struct Record {
    int* texts = nullptr; // what the record owns
};
int g_frees = 0;
void FreeRecord(Record* r)
{
    ++g_frees;
    delete r->texts;
    r->texts = nullptr;
}
void FreeBlock(Record* r)
{
    FreeRecord(r);
    delete r;
}

TEST(OwnedRecord, FreesWhatItHoldsOnceWhetherFilledAdoptedMovedOrDetached)
{
    g_frees = 0;
    {
        vl::COwnedRecord<Record, &FreeRecord> owned;
        owned.Receive()->texts = new int(1); // frees the empty record it held
        owned.Receive()->texts = new int(2); // frees the first filling
        EXPECT_EQ(*owned->texts, 2);

        Record filled {new int(3)};
        auto adopted = vl::COwnedRecord<Record, &FreeRecord>::Adopt(filled);
        EXPECT_EQ(filled.texts, nullptr);
        owned = std::move(adopted); // frees 2
        EXPECT_EQ(*owned->texts, 3);

        Record out = owned.Detach();
        EXPECT_EQ(owned->texts, nullptr);
        delete out.texts;
    }
    // Two Receive calls, one move assignment, and the two holders going.
    EXPECT_EQ(g_frees, 5);
}

TEST(OwnedRecord, HandedOutBlockFreedByItsRoutine)
{
    g_frees = 0;
    {
        vl::RecordPtr<Record, &FreeBlock> block(new Record {new int(4)});
        vl::RecordPtr<Record, &FreeBlock> none;
    }
    EXPECT_EQ(g_frees, 1);
}

} // namespace
