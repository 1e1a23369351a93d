#include "platform/directshow/DSSampleGrabber.h"

namespace win {

TDSSampleGrabber::TDSSampleGrabber() : TDSRendererFilter(CLSID_SampleGrabber, u"SampleGrabber") {}

HRESULT TDSSampleGrabber::QueryInterfaceMore(REFIID riid, void** ppv) {
    if (riid == IID_ISampleGrabber) {
        *ppv = static_cast<ISampleGrabber*>(this);
        AddRef();
        return S_OK;
    }
    return TDSRendererFilter::QueryInterfaceMore(riid, ppv);
}

HRESULT TDSSampleGrabber::SetOneShot(BOOL oneShot) {
    HRESULT hr;
    if (FaultPlanned("ISampleGrabber::SetOneShot", &hr)) return hr;
    return oneShot ? E_NOTIMPL : S_OK;
}

HRESULT TDSSampleGrabber::SetBufferSamples(BOOL buffer) {
    HRESULT hr;
    if (FaultPlanned("ISampleGrabber::SetBufferSamples", &hr)) return hr;
    return buffer ? E_NOTIMPL : S_OK;
}

HRESULT TDSSampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    HRESULT hr;
    if (FaultPlanned("ISampleGrabber::SetMediaType", &hr)) return hr;
    std::lock_guard guard(mutex_);
    major_ = type->majortype;
    subtype_ = type->subtype;
    return S_OK;
}

HRESULT TDSSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    TDSPin* in = PinAt(0);
    if (!in || !in->IsConnected()) return VFW_E_NOT_CONNECTED;
    return in->ConnectionMediaType(type);
}

HRESULT TDSSampleGrabber::SetCallback(ISampleGrabberCB* callback, long whichMethod) {
    if (whichMethod != 0 && whichMethod != 1) return E_INVALIDARG;
    HRESULT hr;
    if (FaultPlanned("ISampleGrabber::SetCallback", &hr)) return hr;
    ComPtr<ISampleGrabberCB> old;
    std::lock_guard guard(mutex_);
    old = std::move(callback_);
    callback_ = callback;
    which_ = whichMethod;
    return S_OK;
}

HRESULT TDSSampleGrabber::PinCheckMediaType(TDSPin*, const CMediaType& type) {
    std::lock_guard guard(mutex_);
    if (major_ != GUID{} && type.majortype != major_) return VFW_E_TYPE_NOT_ACCEPTED;
    if (subtype_ != GUID{} && type.subtype != subtype_) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT TDSSampleGrabber::Render(IMediaSample* sample) {
    // The callback runs under the grabber's lock, so once SetCallback(null) returns no call of
    // the old callback is running or can start.
    std::lock_guard guard(mutex_);
    if (!callback_) return S_OK;
    REFERENCE_TIME start = 0, end = 0;
    const double time = SUCCEEDED(sample->GetTime(&start, &end)) ? double(start) / 1e7 : 0.0;
    if (which_ == 0) return callback_->SampleCB(time, sample), S_OK;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
    callback_->BufferCB(time, data, sample->GetActualDataLength());
    return S_OK;
}

void DSRegisterSampleGrabber() {
    static std::once_flag once;
    std::call_once(once, [] {
        DirectShowRegister();
        RegisterComClass<TDSSampleGrabber>(CLSID_SampleGrabber);
    });
}

}  // namespace win
