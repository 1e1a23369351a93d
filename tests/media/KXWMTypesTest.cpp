// Loading the reader runtime: the module once, retried after a failure, its
// entry point looked up once.
#include <gtest/gtest.h>

#include "media/KXWMTypes.h"

namespace kvtest {
namespace {

using namespace kv;

class TCountingLoader : public TWMModuleLoader {
public:
    void* LoadModule(const std::string& name) override {
        ++loads;
        lastName = name;
        return loads > failLoads ? &module : nullptr;
    }
    void* FindExport(void*, const std::string& name) override {
        ++lookups;
        lastExport = name;
        return hasExport ? reinterpret_cast<void*>(&Create) : nullptr;
    }
    static HRESULT Create(IUnknown* certificate, DWORD rights, IWMReader** reader) {
        ++creates;
        lastRights = rights;
        lastCertificate = certificate;
        *reader = nullptr;
        return HRESULT(0x00000042);
    }
    int failLoads = 0;
    bool hasExport = true;
    int loads = 0, lookups = 0;
    int module = 0;
    std::string lastName, lastExport;
    static inline int creates = 0;
    static inline DWORD lastRights = 0;
    static inline IUnknown* lastCertificate = nullptr;
};

TEST(KXWMTypes, LoadsTheModuleOnceRetryingAfterAFailure) {
    TCountingLoader loader;
    loader.failLoads = 2;
    TKXWMRuntime runtime(loader);
    IWMReader* reader = reinterpret_cast<IWMReader*>(&loader);  // must be cleared
    EXPECT_EQ(runtime.CreateReader(nullptr, WMT_RIGHT_PLAYBACK, &reader), E_FAIL);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(runtime.CreateReader(nullptr, WMT_RIGHT_PLAYBACK, &reader), E_FAIL);
    EXPECT_EQ(loader.lookups, 0);
    TCountingLoader::creates = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(runtime.CreateReader(nullptr, WMT_RIGHT_PLAYBACK, &reader), HRESULT(0x42));
    EXPECT_EQ(loader.loads, 3);
    EXPECT_EQ(loader.lookups, 1);
    EXPECT_EQ(loader.lastName, "wmvcore.dll");
    EXPECT_EQ(loader.lastExport, "WMCreateReader");
    EXPECT_EQ(TCountingLoader::creates, 3);
    EXPECT_EQ(TCountingLoader::lastRights, 1u);
}

TEST(KXWMTypes, AModuleWithoutTheEntryPointStaysWithoutIt) {
    TCountingLoader loader;
    loader.hasExport = false;
    TKXWMRuntime runtime(loader);
    IWMReader* reader = nullptr;
    EXPECT_EQ(runtime.CreateReader(nullptr, 1, &reader), E_FAIL);
    loader.hasExport = true;
    EXPECT_EQ(runtime.CreateReader(nullptr, 1, &reader), E_FAIL);
    EXPECT_EQ(loader.loads, 1);
    EXPECT_EQ(loader.lookups, 1);
}

}  // namespace
}  // namespace kvtest
