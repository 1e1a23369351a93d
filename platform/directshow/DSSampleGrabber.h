// The sample grabber: the end of a graph that hands every sample it
// receives to a callback of its owner, on the thread that delivers it.
#pragma once

#include <mutex>

#include "platform/directshow/DSBase.h"

namespace win {

// Receives the grabbed samples.
struct ISampleGrabberCB : IUnknown {
    static constexpr IID iid{
        0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
    using Base = IUnknown;
    virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
    virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, long length) = 0;
};
inline constexpr IID IID_ISampleGrabberCB = ISampleGrabberCB::iid;  // ISampleGrabberCB's IID

// Configures the grabber.
struct ISampleGrabber : IUnknown {
    static constexpr IID iid{
        0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
    using Base = IUnknown;
    // TRUE: stop after the first sample (not offered: E_NOTIMPL).
    virtual HRESULT SetOneShot(BOOL oneShot) = 0;
    // The types it accepts: a null major type or subtype accepts any.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    // TRUE: keep a copy of the last sample (not offered: E_NOTIMPL).
    virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
    virtual HRESULT GetCurrentBuffer(long* size, long* buffer) = 0;  // E_NOTIMPL
    virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;     // E_NOTIMPL
    // The callback (null: none) and which method it gets: 0 SampleCB, 1 BufferCB.
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, long whichMethod) = 0;
};
inline constexpr IID IID_ISampleGrabber = ISampleGrabber::iid;  // ISampleGrabber's IID

class TDSSampleGrabber : public TDSRendererFilter, public ISampleGrabber {
public:
    TDSSampleGrabber();
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return TDSRendererFilter::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return TDSRendererFilter::AddRef(); }
    ULONG Release() override { return TDSRendererFilter::Release(); }

    HRESULT SetOneShot(BOOL oneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT SetBufferSamples(BOOL buffer) override;
    HRESULT GetCurrentBuffer(long*, long*) override { return E_NOTIMPL; }
    HRESULT GetCurrentSample(IMediaSample**) override { return E_NOTIMPL; }
    HRESULT SetCallback(ISampleGrabberCB* callback, long whichMethod) override;

    HRESULT PinCheckMediaType(TDSPin* pin, const CMediaType& type) override;

protected:
    HRESULT QueryInterfaceMore(REFIID riid, void** ppv) override;
    HRESULT Render(IMediaSample* sample) override;

private:
    std::mutex mutex_;              // the settings, and held while the callback runs
    GUID major_{}, subtype_{};      // guarded by mutex_
    ComPtr<ISampleGrabberCB> callback_;  // guarded by mutex_
    long which_ = 0;                     // guarded by mutex_
};

// Registers CLSID_SampleGrabber (idempotent).
void DSRegisterSampleGrabber();

}  // namespace win
