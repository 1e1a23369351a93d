// The effect host's parameters: each type's conversions and what it sends,
// the read-back, the event pulse, and the "StrValue" list through form
// files whichever of the module and the strings is read first.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/streamcontrol/FreeFrameTestSupport.h"

namespace {

using namespace kv;
using fftest::Probe;
using fftest::TRig;
using probe::TParamSpec;

TParamSpec Spec(uint32_t type, const char* name, float def = 0, const char* text = "") {
    TParamSpec p;
    p.Type = type;
    p.Name = name;
    p.Default = def;
    p.TextDefault = text;
    return p;
}

const std::vector<TParamSpec> kFive = {
    Spec(FF_TYPE_BOOLEAN, "on", 1.0f),   Spec(FF_TYPE_RED, "red", 0.5f),
    Spec(FF_TYPE_XPOS, "x", 2.5f),       Spec(FF_TYPE_STANDARD, "level", 0.25f),
    Spec(FF_TYPE_TEXT, "text", 0, "hi"),
};

// The value of the last setParameter the probe received, as a float.
float LastSentFloat() {
    for (const auto& c : [] {
             auto log = Probe().TakeLog();
             std::reverse(log.begin(), log.end());
             return log;
         }())
        if (c.Code == FF_SETPARAMETER) return WordToFloat(c.Set.NewParameterValue);
    return std::numeric_limits<float>::quiet_NaN();
}
int SetCalls(const std::vector<probe::TCall>& log) {
    return int(
        std::count_if(log.begin(), log.end(), [](auto& c) { return c.Code == FF_SETPARAMETER; }));
}

struct TParamRig : TRig {
    explicit TParamRig(std::vector<TParamSpec> specs, bool instantiate = true) {
        Probe().Reset();
        Probe().Params = std::move(specs);
        host->SetFilterFileName(KV_FF_PROBE);
        if (instantiate) sources[0]->Start(4, 2);
        Probe().TakeLog();
    }
    TKXFreeFrameParameter* P(int i) { return host->GetParameters()->GetItem(i); }
};

TEST(KXFreeFrameParameters, ClassesAndDefaultsByType) {
    TParamRig rig(kFive, false);
    ASSERT_EQ(rig.host->GetParameters()->GetCount(), 5);
    EXPECT_NE(dynamic_cast<TKXBooleanFreeFrameParameter*>(rig.P(0)), nullptr);
    EXPECT_NE(dynamic_cast<TKXRedFreeFrameParameter*>(rig.P(1)), nullptr);
    EXPECT_NE(dynamic_cast<TKXXPosFreeFrameParameter*>(rig.P(2)), nullptr);
    EXPECT_NE(dynamic_cast<TKXStandardFreeFrameParameter*>(rig.P(3)), nullptr);
    EXPECT_NE(dynamic_cast<TKXTextFreeFrameParameter*>(rig.P(4)), nullptr);
    EXPECT_EQ(rig.P(0)->GetStringValue(), "True");
    EXPECT_EQ(rig.P(1)->GetStringValue(), "128");  // 0.5 x 255 = 127.5, to even
    EXPECT_EQ(rig.P(2)->GetStringValue(), "2");    // 2.5 to even
    EXPECT_EQ(rig.P(3)->GetAsSingle(), 0.25f);
    EXPECT_EQ(rig.P(4)->GetStringValue(), "hi");
    EXPECT_EQ(rig.P(1)->GetPropertyType(), typeid(uint8_t));
    EXPECT_EQ(rig.P(2)->GetPropertyType(), typeid(uint32_t));
    EXPECT_EQ(rig.P(1)->GetVC_Name(), "red");
    // Without an instance nothing is sent.
    rig.P(3)->SetAsSingle(0.75f);
    EXPECT_EQ(SetCalls(Probe().TakeLog()), 0);
    // At the start every parameter but the event reaches the plug-in.
    rig.sources[0]->Start(4, 2);
    EXPECT_EQ(SetCalls(Probe().TakeLog()), 5);
    EXPECT_EQ(WordToFloat(Probe().Values[3]), 0.75f);
}

TEST(KXFreeFrameParameters, ConversionTable) {
    TParamRig rig(kFive);
    auto* b = rig.P(0);
    b->SetStringValue("fAlSe");
    EXPECT_FALSE(b->GetAsBoolean());
    EXPECT_EQ(LastSentFloat(), 0.0f);
    b->SetStringValue("yes");
    EXPECT_FALSE(b->GetAsBoolean());
    EXPECT_EQ(LastSentFloat(), 0.0f);  // still sent
    b->SetStringValue("TRUE");
    EXPECT_TRUE(b->GetAsBoolean());

    auto* c = rig.P(1);
    c->SetStringValue("300");
    EXPECT_EQ(c->GetStringValue(), "44");
    c->SetStringValue("abc");
    EXPECT_EQ(c->GetStringValue(), "44");
    c->SetAsSingle(128.0f);
    EXPECT_EQ(LastSentFloat(), 128.0f / 255.0f);
    EXPECT_EQ(c->GetStringValue(), "128");
    c->SetAsSingle(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(c->GetStringValue(), "0");
    c->SetAsBoolean(true);
    EXPECT_EQ(c->GetAsInteger(), 255);

    auto* x = rig.P(2);
    Probe().TakeLog();
    x->SetAsSingle(3.6f);
    EXPECT_EQ(x->GetStringValue(), "4");
    EXPECT_EQ(SetCalls(Probe().TakeLog()), 0);  // not sent
    x->SetStringValue("4");
    EXPECT_EQ(LastSentFloat(), 4.0f);
    x->SetAsSingle(1e30f);
    EXPECT_EQ(x->GetAsInteger(), std::numeric_limits<int32_t>::max());
    x->SetStringValue("99999999999");  // no 32-bit integer: unchanged
    EXPECT_EQ(x->GetAsInteger(), std::numeric_limits<int32_t>::max());

    auto* s = rig.P(3);
    s->SetAsSingle(2.5f);
    EXPECT_EQ(s->GetAsInteger(), 2);
    s->SetAsSingle(3.5f);
    EXPECT_EQ(s->GetAsInteger(), 4);
    s->SetStringValue("0.1");
    EXPECT_EQ(s->GetAsSingle(), 0.1f);
    EXPECT_EQ(s->GetStringValue(), "0.1");
    s->SetStringValue("nonsense");
    EXPECT_EQ(s->GetAsSingle(), 0.1f);
    EXPECT_EQ(LastSentFloat(), 0.1f);  // sent in both cases

    auto* t = rig.P(4);
    t->SetStringValue("hello");
    auto log = Probe().TakeLog();
    ASSERT_EQ(SetCalls(log), 1);
    EXPECT_EQ(Probe().Texts[4], "hello");
    t->SetStringValue("hello");
    EXPECT_EQ(SetCalls(Probe().TakeLog()), 0);
    EXPECT_TRUE(t->GetAsBoolean());
}

TEST(KXFreeFrameParameters, ReadBackReplacesTheValueUnlessItFails) {
    std::vector<TParamSpec> specs = {Spec(FF_TYPE_STANDARD, "a"), Spec(FF_TYPE_STANDARD, "b"),
                                     Spec(FF_TYPE_TEXT, "t")};
    specs[0].FixedRead = true;
    specs[0].FixedReadValue = FloatToWord(0.5f);
    specs[1].FixedRead = true;
    specs[1].FixedReadValue = FF_FAIL;
    specs[2].FixedRead = true;
    specs[2].FixedReadValue = 0;
    TParamRig rig(specs);
    rig.P(0)->SetAsSingle(0.9f);
    EXPECT_EQ(rig.P(0)->GetAsSingle(), 0.5f);
    rig.P(1)->SetAsSingle(0.9f);
    EXPECT_EQ(rig.P(1)->GetAsSingle(), 0.9f);
    rig.P(2)->SetStringValue("kept");  // an answer of 0 holds no text
    EXPECT_EQ(rig.P(2)->GetStringValue(), "kept");
    EXPECT_EQ(rig.P(0)->GetDisplayValue(), "v=0.9");
}

TEST(KXFreeFrameParameters, EventPulsesOnlyWithAnInstance) {
    TParamRig rig({Spec(FF_TYPE_EVENT, "go")}, false);
    auto* e = rig.P(0);
    EXPECT_EQ(e->GetStringValue(), "Event...");
    e->SetStringValue("");
    EXPECT_TRUE(Probe().TakeLog().empty());
    EXPECT_EQ(e->GetDisplayValue(), "");  // no instance: no call with instance 0
    EXPECT_TRUE(Probe().TakeLog().empty());
    rig.sources[0]->Start(4, 2);
    auto log = Probe().TakeLog();
    EXPECT_EQ(SetCalls(log), 0);  // instantiating fires no event
    e->SetAsBoolean(true);
    log = Probe().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(WordToFloat(log[0].Set.NewParameterValue), 1.0f);
    EXPECT_EQ(WordToFloat(log[1].Set.NewParameterValue), 0.0f);
}

std::string Form(const std::string& body) {
    return "object G: TDataModule\n  object FF: TKXFreeFrame\n" + body + "  end\nend\n";
}

TEST(KXFreeFrameParameters, StrValueInEitherOrderAndWithTheModuleMissing) {
    KXFreeFrame::Register();
    RegisterClass(TDataModule::StaticClass());
    const std::string name = std::string("    FilterFileName = '") + KV_FF_PROBE + "'\n";
    const std::string three = "    Parameters.StrValue = (\n      'False'\n      '7'\n      '9')\n";
    for (bool nameFirst : {true, false}) {
        SCOPED_TRACE(nameFirst ? "name first" : "strings first");
        Probe().Reset();
        Probe().Params = kFive;
        auto root = ReadComponentText(Form(nameFirst ? name + three : three + name));
        auto* ff = dynamic_cast<TKXFreeFrame*>(root->FindComponent("FF"));
        ASSERT_NE(ff, nullptr);
        TKXFreeFrameParameters* ps = ff->GetParameters();
        ASSERT_EQ(ps->GetCount(), 5);
        EXPECT_EQ(ps->GetItem(0)->GetStringValue(), "False");
        EXPECT_EQ(ps->GetItem(1)->GetStringValue(), "7");
        EXPECT_EQ(ps->GetItem(2)->GetStringValue(), "9");
        EXPECT_EQ(ps->GetItem(3)->GetAsSingle(), 0.25f);  // default kept
        EXPECT_EQ(ps->GetItem(4)->GetStringValue(), "hi");
        EXPECT_TRUE(ps->PendingStrings().empty());
        const std::string saved = WriteComponentText(*root);
        EXPECT_NE(saved.find("'False'"), std::string::npos) << saved;
        auto again = ReadComponentText(saved);
        EXPECT_EQ(WriteComponentText(*again), saved);
    }
    // A missing module keeps the strings and writes them back unchanged.
    const std::string missing =
        "    FilterFileName = '/nonexistent/plugin.so'\n" + three + "    InputPins.Count = 2\n";
    auto root = ReadComponentText(Form(missing));
    auto* ff = dynamic_cast<TKXFreeFrame*>(root->FindComponent("FF"));
    EXPECT_EQ(ff->GetParameters()->GetCount(), 0);
    EXPECT_EQ(ff->GetInputPins()->Count(), 2);
    const std::string saved = WriteComponentText(*root);
    EXPECT_NE(saved.find("'False'"), std::string::npos) << saved;
    EXPECT_NE(saved.find("'9'"), std::string::npos) << saved;
    EXPECT_EQ(WriteComponentText(*ReadComponentText(saved)), saved);
    // The list defines no copy.
    TParamRig other(kFive, false);
    EXPECT_THROW(ff->GetParameters()->Assign(*other.host->GetParameters()), EConvertError);
}

}  // namespace
