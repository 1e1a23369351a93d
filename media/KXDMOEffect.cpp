// The effect object lives from a stream start to its stop; every start
// releases the previous one first, so an effect typed for frames of one size
// never meets a frame of another. A failed processing call drops the effect
// until the next start; nothing is reported.
#include "media/KXDMOEffect.h"

#include <cstring>

namespace kv {

const TClassInfo& TKXDMOEffect::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXDMOEffect, TKXCommonFilter>("TKXDMOEffect")
            .String("DMOName", &TKXDMOEffect::GetDMOName, &TKXDMOEffect::SetDmoName)
            .Component()
            .Build();
    return info;
}

TKXDMOEffect::TKXDMOEffect(TComponent* owner) : TKXCommonFilter(owner) {}

TKXDMOEffect::~TKXDMOEffect() { ReleaseObjects(); }

std::string TKXDMOEffect::GetDMOName() const {
    std::lock_guard lock(choice_);
    return dmoName_;
}

void TKXDMOEffect::SetDmoName(const std::string& value) {
    if (GetDMOName() == value) return;
    // Looked up before the lock: the enumeration may load plug-ins.
    const CLSID id = ClassIdFromName(value);
    std::lock_guard lock(choice_);
    dmoName_ = value;
    classId_ = id;
}

CLSID TKXDMOEffect::GetClassId() const {
    std::lock_guard lock(choice_);
    return classId_;
}

CLSID TKXDMOEffect::ClassIdFromName(const std::string& name) {
    ComPtr<IEnumDMO> found;
    if (FAILED(DMOEnum(DMOCATEGORY_VIDEO_EFFECT, DMO_ENUMF_INCLUDE_KEYED, 0, nullptr, 0, nullptr,
                       found.GetAddressOf())) ||
        !found)
        return GUID_NULL;
    for (;;) {
        CLSID clsid;
        WCHAR* wide = nullptr;
        DWORD fetched = 0;
        const HRESULT hr = found->Next(1, &clsid, &wide, &fetched);
        if (hr != S_OK || fetched != 1) return GUID_NULL;  // the end, or a failure
        const bool same = wide && ToUtf8(wide) == name;
        CoTaskMemFree(wide);
        if (same) return clsid;
    }
}

void TKXDMOEffect::GetDmoNames(TStrings& strings) {
    ComPtr<IEnumDMO> found;
    if (FAILED(DMOEnum(DMOCATEGORY_VIDEO_EFFECT, DMO_ENUMF_INCLUDE_KEYED, 0, nullptr, 0, nullptr,
                       found.GetAddressOf())) ||
        !found)
        return;
    for (;;) {
        CLSID clsid;
        WCHAR* wide = nullptr;
        DWORD fetched = 0;
        if (found->Next(1, &clsid, &wide, &fetched) != S_OK || fetched != 1) return;
        strings.Add(wide ? ToUtf8(wide) : std::string());
        CoTaskMemFree(wide);
    }
}

bool TKXDMOEffect::ShowDmoSelectDialog() {
    if (IsDesigning()) {
        placement_ = zq::DesktopScreen();
    } else if (zq::DesktopHasActiveForm()) {
        const RECT r = zq::DesktopForegroundWindow();
        placement_ = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    zq::TZQDSDmoSelectForm form(placement_);
    TStringList names;
    GetDmoNames(names);
    for (int i = 0; i < names.Count(); ++i) form.Items.push_back(names.Get(i));
    if (!form.Execute(GetDMOName())) return false;
    SetDmoName(form.Items[size_t(form.ItemIndex)]);
    return true;
}

void TKXDMOEffect::DefineProperties(TFiler& filer) {
    TKXCommonFilter::DefineProperties(filer);
    filer.DefineProperty(
        "DMOInfo", [this](TReader& reader) { ReadData(reader); },
        [this](TWriter& writer) { WriteData(writer); }, true);
}

void TKXDMOEffect::ReadData(TReader& reader) {
    reader.ReadListBegin();
    const std::string id = reader.ReadString();
    const std::string name = reader.ReadString();
    reader.ReadListEnd();
    CLSID clsid;
    if (!GuidFromString(id, &clsid)) throw EReadError("'" + id + "' is not a class identifier");
    std::lock_guard lock(choice_);
    classId_ = clsid;
    dmoName_ = name;
}

void TKXDMOEffect::WriteData(TWriter& writer) {
    CLSID clsid;
    std::string name;
    {
        std::lock_guard lock(choice_);
        clsid = classId_;
        name = dmoName_;
    }
    writer.WriteListBegin();
    writer.WriteString(GuidToString(clsid));
    writer.WriteString(name);
    writer.WriteListEnd();
}

bool TKXDMOEffect::HasEffect() const {
    std::lock_guard lock(effect_);
    return mediaObject_ != nullptr;
}

bool TKXDMOEffect::InPlace() const {
    std::lock_guard lock(effect_);
    return inPlace_ != nullptr;
}

void TKXDMOEffect::ReleaseObjects() {
    std::lock_guard lock(effect_);
    inPlace_.Reset();
    mediaObject_.Reset();
}

void TKXDMOEffect::Reset() {
    TKXCommonFilter::Reset();
    // The effect of an earlier stream was typed for its frames: never keep it.
    ReleaseObjects();
    const CLSID clsid = GetClassId();
    if (clsid == GUID_NULL) return;
    try {
        DMOInstallEffects();  // a class identifier read from a form file needs them too
        ComPtr<IMediaObject> object;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, IMediaObject::iid,
                                    object.ReleaseAndGetVoidAddress())) ||
            !object)
            return;
        ComPtr<IMediaObjectInPlace> inPlace;
        object.As(&inPlace);  // optional
        DWORD inputs = 0, outputs = 0;
        if (FAILED(object->GetStreamCount(&inputs, &outputs)) || inputs != 1 || outputs != 1)
            return;
        DMO_MEDIA_TYPE type;
        if (FAILED(MoInitMediaType(&type, sizeof(VIDEOINFO)))) return;
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB24;
        type.bFixedSizeSamples = TRUE;
        type.bTemporalCompression = FALSE;
        type.lSampleSize = 0;
        type.formattype = FORMAT_VideoInfo;
        VIDEOINFO format;
        format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        format.bmiHeader.biWidth = InputWidth();
        format.bmiHeader.biHeight = InputHeight();
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 24;
        format.bmiHeader.biCompression = BI_RGB;
        format.bmiHeader.biSizeImage = 0;
        std::memcpy(type.pbFormat, &format, sizeof(format));
        const bool typed = SUCCEEDED(object->SetInputType(0, &type, 0)) &&
                           SUCCEEDED(object->SetOutputType(0, &type, 0));
        MoFreeMediaType(&type);
        if (!typed) return;
        std::lock_guard lock(effect_);
        mediaObject_ = std::move(object);
        inPlace_ = std::move(inPlace);
        typedWidth_ = InputWidth();
        typedHeight_ = InputHeight();
    } catch (...) {
        ReleaseObjects();
    }
}

void TKXDMOEffect::Stop() {
    TKXCommonFilter::Stop();
    ReleaseObjects();
}

void TKXDMOEffect::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    if (!in || !out) return;
    std::unique_lock lock(effect_);
    try {
        out->Assign(*in);
        if (!mediaObject_) return;
        // A frame of another size than the effect was typed for passes as it came.
        if (out->Width() != typedWidth_ || out->Height() != typedHeight_ ||
            out->VideoFormat() != vfRGB24)
            return;
        const DWORD size = DWORD(out->GetSize());
        if (inPlace_) {
            inPlace_->Process(size, out->ModifyPixels(), 0, DMO_INPLACE_NORMAL);
            return;
        }
        // The effect reads the sender's frame only until ProcessOutput returns.
        ComPtr<IMediaBuffer> input =
            CreateMediaBufferOn(const_cast<BYTE*>(in->ReadPixels()), DWORD(in->GetSize()),
                                DWORD(in->GetSize()));
        if (FAILED(mediaObject_->ProcessInput(0, input.Get(), DMO_INPUT_DATA_BUFFERF_SYNCPOINT, 0,
                                              0))) {
            inPlace_.Reset();
            mediaObject_.Reset();
            out = in;
            return;
        }
        ComPtr<IMediaBuffer> output = CreateMediaBufferOn(out->WritePixels(), size, 0);
        output->SetLength(0);
        DMO_OUTPUT_DATA_BUFFER buffer;
        buffer.pBuffer = output.Get();
        DWORD status = 0;
        const HRESULT hr = mediaObject_->ProcessOutput(DMO_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER, 1,
                                                       &buffer, &status);
        input.Reset();
        output.Reset();
        if (FAILED(hr)) {
            inPlace_.Reset();
            mediaObject_.Reset();
            out->Assign(*in);
        }
    } catch (...) {
        inPlace_.Reset();
        mediaObject_.Reset();
        out->Assign(*in);
    }
}

namespace KXDMOEffect {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXDMOEffect::StaticClass()});
}
}  // namespace KXDMOEffect

}  // namespace kv
