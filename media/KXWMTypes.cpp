#include "media/KXWMTypes.h"

namespace kv {

HRESULT TKXWMRuntime::CreateReader(IUnknown* certificate, DWORD rights, IWMReader** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    WMCreateReaderProc create;
    {
        std::lock_guard lock(mutex_);
        if (!module_) {
            module_ = loader_.LoadModule("wmvcore.dll");
            if (!module_) return E_FAIL;
            // Looked up once, with the module: a module without the entry
            // point stays without it.
            create_ = reinterpret_cast<WMCreateReaderProc>(loader_.FindExport(module_, "WMCreateReader"));
        }
        create = create_;
    }
    if (!create) return E_FAIL;
    return create(certificate, rights, reader);
}

HRESULT WMCreateReader(IUnknown* certificate, DWORD rights, IWMReader** reader) {
    static TKXWMRuntime runtime(WMDefaultModuleLoader());
    return runtime.CreateReader(certificate, rights, reader);
}

}  // namespace kv
