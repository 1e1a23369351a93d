#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "required/Com.h"

namespace {

using namespace kv;

struct IWidget : IUnknown {
    static constexpr IID iid{
        0x1D6A0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    using Base = IUnknown;
    virtual int Value() = 0;
};
struct IBigWidget : IWidget {
    static constexpr IID iid{
        0x1D6A0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    using Base = IWidget;
    virtual int Size() = 0;
};
struct IGadget : IUnknown {
    static constexpr IID iid{
        0x1D6A0003, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    using Base = IUnknown;
    virtual int Gadget() = 0;
};
constexpr CLSID CLSID_Widget{
    0x1D6A00FF, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

class TWidget : public TComObject<IBigWidget, IGadget> {
public:
    int Value() override { return 7; }
    int Size() override { return 9; }
    int Gadget() override { return 11; }
};

class ComTest : public testing::Test {
protected:
    void SetUp() override { live_ = ComLiveObjects(); }
    void TearDown() override { EXPECT_EQ(ComLiveObjects(), live_) << "COM objects leaked"; }
    long live_ = 0;
};

TEST_F(ComTest, GuidTextRoundTripsAndRejectsMalformed) {
    const GUID transmit{
        0xCC7BFB41, 0xF175, 0x11D1, {0xA3, 0x92, 0x00, 0xE0, 0x29, 0x1F, 0x39, 0x59}};
    EXPECT_EQ(GuidToString(transmit), "{CC7BFB41-F175-11D1-A392-00E0291F3959}");
    GUID g;
    ASSERT_TRUE(GuidFromString("{cc7bfb41-f175-11d1-a392-00e0291f3959}", &g));
    EXPECT_EQ(g, transmit);
    for (const char* bad :
         {"", "{}", "CC7BFB41-F175-11D1-A392-00E0291F3959", "{CC7BFB41-F175-11D1-A392-00E0291F395}",
          "{CC7BFB41-F175-11D1-A392-00E0291F39599}", "{CC7BFB41F-175-11D1-A392-00E0291F3959}",
          "{CC7BFB4G-F175-11D1-A392-00E0291F3959}", "{CC7BFB41-F175-11D1-A392-00E0291F3959"}) {
        GUID untouched = transmit;
        EXPECT_FALSE(GuidFromString(bad, &untouched)) << bad;
        EXPECT_EQ(untouched, transmit);
    }
    OLECHAR buf[39];
    EXPECT_EQ(StringFromGUID2(transmit, buf, 39), 39);
    EXPECT_EQ(StringFromGUID2(transmit, buf, 38), 0);
    CLSID c;
    EXPECT_EQ(CLSIDFromString(buf, &c), S_OK);
    EXPECT_EQ(c, transmit);
    EXPECT_EQ(CLSIDFromString(u"{nonsense}", &c), CO_E_CLASSSTRING);
    EXPECT_EQ(IIDFromString(u"{nonsense}", &c), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(nullptr, &c), E_POINTER);
}

TEST_F(ComTest, QueryInterfaceAnswersEveryListedInterfaceAndItsParents) {
    ComPtr<IBigWidget> big = MakeCom<TWidget>().Get();
    ComPtr<IWidget> w;
    ComPtr<IGadget> g;
    ComPtr<IUnknown> u1, u2;
    ASSERT_EQ(big.As(&w), S_OK);
    ASSERT_EQ(big.As(&g), S_OK);
    EXPECT_EQ(w->Value(), 7);
    EXPECT_EQ(g->Gadget(), 11);
    ASSERT_EQ(w.As(&u1), S_OK);
    ASSERT_EQ(g.As(&u2), S_OK);
    EXPECT_EQ(u1.Get(), u2.Get()) << "IUnknown is the identity";
    ComPtr<IClassFactory> none;
    EXPECT_EQ(big.As(&none), E_NOINTERFACE);
    EXPECT_FALSE(none);
    EXPECT_EQ(big->QueryInterface(IWidget::iid, nullptr), E_POINTER);
    EXPECT_EQ(big->AddRef(), 6u);  // big, w, g, u1, u2, and this one
    EXPECT_EQ(big->Release(), 5u);
}

TEST_F(ComTest, ConcurrentCountsFreeTheObjectOnce) {
    ComPtr<IWidget> w = MakeCom<TWidget>().Get();
    EXPECT_EQ(ComLiveObjects(), live_ + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([raw = w.Get()] {
            for (int i = 0; i < 10000; ++i) {
                ComPtr<IWidget> copy(raw);
                ComPtr<IGadget> g;
                copy.As(&g);
            }
        });
    for (auto& t : threads) t.join();
    w.Reset();
    EXPECT_EQ(ComLiveObjects(), live_);
}

TEST_F(ComTest, CreationGoesThroughTheClassRegistry) {
    ComPtr<IWidget> w;
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IWidget::iid,
                               w.ReleaseAndGetVoidAddress()),
              REGDB_E_CLASSNOTREG);
    DWORD cookie = RegisterComClass<TWidget>(CLSID_Widget);
    ASSERT_NE(cookie, 0u);
    ASSERT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IWidget::iid,
                               w.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(w->Value(), 7);
    ComPtr<IUnknown> outer = w.Get();
    ComPtr<IWidget> aggregated;
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, outer.Get(), CLSCTX_INPROC_SERVER, IWidget::iid,
                               aggregated.ReleaseAndGetVoidAddress()),
              CLASS_E_NOAGGREGATION);
    ComPtr<IClassFactory> wrong;
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IClassFactory::iid,
                               wrong.ReleaseAndGetVoidAddress()),
              E_NOINTERFACE);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IWidget::iid,
                               aggregated.ReleaseAndGetVoidAddress()),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ComTest, TaskMemoryStringsAndVariants) {
    long before = CoTaskMemOutstanding();
    void* p = CoTaskMemAlloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(CoTaskMemOutstanding(), before + 1);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(CoTaskMemOutstanding(), before);

    BSTR s = SysAllocString(u"FriendlyName");
    EXPECT_EQ(SysStringLen(s), 12u);
    VARIANT a, b;
    a.vt = VT_BSTR;
    a.bstrVal = s;
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(std::u16string(b.bstrVal), u"FriendlyName");
    VariantClear(&a);
    VariantClear(&b);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST_F(ComTest, MonikersParseBindAndOfferTheirFriendlyName) {
    DWORD parser =
        RegisterDisplayNameParser(u"@test:", [](std::u16string_view name, IMoniker** out) {
            if (name != u"@test:widget") return MK_E_NOOBJECT;
            auto m = CreateBindingMoniker(std::u16string(name),
                                          [](REFIID riid, void** ppv) {
                                              return MakeCom<TWidget>()->QueryInterface(riid, ppv);
                                          },
                                          {{u"FriendlyName", u"Test Widget"}});
            *out = m.Detach();
            return S_OK;
        });
    ComPtr<IBindCtx> bc;
    ASSERT_EQ(CreateBindCtx(0, bc.GetAddressOf()), S_OK);
    ComPtr<IMoniker> m;
    ULONG eaten = 0;
    EXPECT_EQ(MkParseDisplayName(bc.Get(), u"nothing:here", &eaten, m.GetAddressOf()), MK_E_SYNTAX);
    EXPECT_EQ(MkParseDisplayName(bc.Get(), u"@test:other", &eaten, m.GetAddressOf()),
              MK_E_NOOBJECT);
    ASSERT_EQ(MkParseDisplayName(bc.Get(), u"@test:widget", &eaten, m.GetAddressOf()), S_OK);
    EXPECT_EQ(eaten, 12u);
    EXPECT_EQ(MonikerDisplayName(m.Get()), "@test:widget");

    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(
        m->BindToStorage(bc.Get(), nullptr, IPropertyBag::iid, bag.ReleaseAndGetVoidAddress()),
        S_OK);
    EXPECT_EQ(ReadBagString(bag.Get(), u"FriendlyName"), u"Test Widget");
    VARIANT v;
    EXPECT_EQ(bag->Read(u"Missing", &v, nullptr), E_INVALIDARG);
    ComPtr<IWidget> w;
    EXPECT_EQ(m->BindToStorage(bc.Get(), nullptr, IWidget::iid, w.ReleaseAndGetVoidAddress()),
              MK_E_NOSTORAGE);
    ASSERT_EQ(m->BindToObject(bc.Get(), nullptr, IWidget::iid, w.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(w->Value(), 7);

    auto e = CreateMonikerEnumerator({m, m});
    IMoniker* got[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(3), S_FALSE);
    RevokeDisplayNameParser(parser);
    EXPECT_EQ(MkParseDisplayName(bc.Get(), u"@test:widget", &eaten, m.ReleaseAndGetAddressOf()),
              MK_E_SYNTAX);
}

TEST_F(ComTest, FaultPlanFailsTheNthCallAtASiteThroughTheRealPath) {
    DWORD cookie = RegisterComClass<TWidget>(CLSID_Widget);
    {
        TFaultPlan plan;
        plan.Fail("CoCreateInstance", 2, E_OUTOFMEMORY);
        plan.Fail("CreateBindCtx:", 0, E_FAIL);  // a detail that no call carries: never fires
        plan.Fail("IMoniker::BindToStorage", 0, S_FALSE);  // a success code that is not S_OK
        ComPtr<IWidget> w;
        EXPECT_EQ(
            CoCreateInstance(CLSID_Widget, nullptr, 1, IWidget::iid, w.ReleaseAndGetVoidAddress()),
            S_OK);
        EXPECT_EQ(
            CoCreateInstance(CLSID_Widget, nullptr, 1, IWidget::iid, w.ReleaseAndGetVoidAddress()),
            E_OUTOFMEMORY);
        EXPECT_FALSE(w) << "a failed creation hands out nothing";
        EXPECT_EQ(
            CoCreateInstance(CLSID_Widget, nullptr, 1, IWidget::iid, w.ReleaseAndGetVoidAddress()),
            S_OK);
        EXPECT_EQ(plan.Calls("CoCreateInstance"), 3);
        EXPECT_EQ(plan.Calls("CoCreateInstance:" + GuidToString(CLSID_Widget)), 3);
        ComPtr<IBindCtx> bc;
        EXPECT_EQ(CreateBindCtx(0, bc.GetAddressOf()), S_OK);
        auto m = CreateBindingMoniker(u"@x", nullptr, {{u"FriendlyName", u"X"}});
        ComPtr<IPropertyBag> bag;
        EXPECT_EQ(
            m->BindToStorage(bc.Get(), nullptr, IPropertyBag::iid, bag.ReleaseAndGetVoidAddress()),
            S_FALSE);
        EXPECT_FALSE(bag);
        EXPECT_EQ(m->BindToObject(bc.Get(), nullptr, IWidget::iid, w.ReleaseAndGetVoidAddress()),
                  MK_E_NOOBJECT);
        EXPECT_EQ(plan.Fired(), 2);
        auto seen = plan.SitesSeen();
        EXPECT_NE(std::find(seen.begin(), seen.end(), "CreateBindCtx"), seen.end());
    }
    ComPtr<IWidget> w;
    EXPECT_EQ(
        CoCreateInstance(CLSID_Widget, nullptr, 1, IWidget::iid, w.ReleaseAndGetVoidAddress()),
        S_OK)
        << "no plan, no faults";
    CoRevokeClassObject(cookie);
}

TEST_F(ComTest, FaultPlanDetailTargetsOneClass) {
    constexpr CLSID other{
        0x1D6A00FE, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    DWORD c1 = RegisterComClass<TWidget>(CLSID_Widget);
    DWORD c2 = RegisterComClass<TWidget>(other);
    TFaultPlan plan;
    plan.Fail("CoCreateInstance:" + GuidToString(other), 1, E_ACCESSDENIED);
    ComPtr<IWidget> w;
    EXPECT_EQ(
        CoCreateInstance(CLSID_Widget, nullptr, 1, IWidget::iid, w.ReleaseAndGetVoidAddress()),
        S_OK);
    EXPECT_EQ(CoCreateInstance(other, nullptr, 1, IWidget::iid, w.ReleaseAndGetVoidAddress()),
              E_ACCESSDENIED);
    EXPECT_EQ(CoCreateInstance(other, nullptr, 1, IWidget::iid, w.ReleaseAndGetVoidAddress()),
              S_OK);
    w.Reset();
    CoRevokeClassObject(c1);
    CoRevokeClassObject(c2);
}

}  // namespace
