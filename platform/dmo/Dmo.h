// Effect objects: media objects that process one buffer at a time, found by
// category through DMOEnum and made through the COM class registry. The
// video effects installed here are every frei0r filter plug-in on frei0r's
// standard search path, wrapped to take 24-bit RGB frames, and a few
// built-in effects; each has a fixed class identifier (a frei0r plug-in's is
// derived from its name). An effect takes frames of the size its type
// names, rows padded to 4 bytes, and works on the rows in the order they lie
// in the buffer.
#pragma once

#include <string>

#include "platform/com/Com.h"
#include "platform/win/WinTypes.h"

namespace win {

// ---- result codes and flags -------------------------------------------------
inline constexpr HRESULT DMO_E_INVALIDSTREAMINDEX = HRESULT(0x80040201);  // no such stream
inline constexpr HRESULT DMO_E_INVALIDTYPE = HRESULT(0x80040202);         // type not acceptable
inline constexpr HRESULT DMO_E_TYPE_NOT_SET = HRESULT(0x80040203);        // set the types first
inline constexpr HRESULT DMO_E_NOTACCEPTING = HRESULT(0x80040204);        // take the output first
inline constexpr HRESULT DMO_E_TYPE_NOT_ACCEPTED = HRESULT(0x80040205);   // type refused
inline constexpr HRESULT DMO_E_NO_MORE_ITEMS = HRESULT(0x80040206);       // no more output

inline constexpr DWORD DMO_INPUT_DATA_BUFFERF_SYNCPOINT = 0x1;            // a key frame
inline constexpr DWORD DMO_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER = 0x1;   // drop unbuffered output
inline constexpr DWORD DMO_SET_TYPEF_TEST_ONLY = 0x1;                     // only ask
inline constexpr DWORD DMO_SET_TYPEF_CLEAR = 0x2;                         // unset the type
inline constexpr DWORD DMO_ENUMF_INCLUDE_KEYED = 0x1;                     // list keyed ones too
inline constexpr DWORD DMO_REGISTERF_IS_KEYED = 0x1;                      // needs a key to use
inline constexpr DWORD DMO_INPLACE_NORMAL = 0x0;                          // Process flags

// The category of video effects.
inline constexpr GUID DMOCATEGORY_VIDEO_EFFECT = {
    0xD990EE14, 0x776C, 0x4723, {0xBE, 0x46, 0x3D, 0xA2, 0xF5, 0x6F, 0x10, 0xB9}};

// ---- media types ------------------------------------------------------------
// A stream's type as effect objects exchange it; laid out as a graph's media
// type, its format block in task memory.
struct DMO_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples = FALSE;
    BOOL bTemporalCompression = FALSE;
    ULONG lSampleSize = 0;
    GUID formattype;
    IUnknown* pUnk = nullptr;
    ULONG cbFormat = 0;
    BYTE* pbFormat = nullptr;
};
// Zeroes the type and gives it a zeroed format block of cbFormat bytes.
HRESULT MoInitMediaType(DMO_MEDIA_TYPE* type, DWORD cbFormat);
// Frees the format block and pUnk; the type itself stays.
HRESULT MoFreeMediaType(DMO_MEDIA_TYPE* type);

// A type's major type and subtype, for registration and enumeration.
struct DMO_PARTIAL_MEDIATYPE {
    GUID type;
    GUID subtype;
};

// ---- interfaces ---------------------------------------------------------------
// A block of bytes with a length and a fixed capacity.
struct IMediaBuffer : IUnknown {
    static constexpr IID iid{
        0x59EFF8B9, 0x938C, 0x4A26, {0x82, 0xF2, 0x95, 0xCB, 0x84, 0xCD, 0xC8, 0x37}};
    using Base = IUnknown;
    // E_INVALIDARG beyond the capacity.
    virtual HRESULT SetLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* maxLength) = 0;
    // Either pointer may be null.
    virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

// One output stream's buffer for ProcessOutput.
struct DMO_OUTPUT_DATA_BUFFER {
    IMediaBuffer* pBuffer = nullptr;
    DWORD dwStatus = 0;
    REFERENCE_TIME rtTimestamp = 0;
    REFERENCE_TIME rtTimelength = 0;
};

// A media object fed buffer by buffer.
struct IMediaObject : IUnknown {
    static constexpr IID iid{
        0xD8AD0F58, 0x5494, 0x4102, {0x97, 0xC5, 0xEC, 0x79, 0x8E, 0x59, 0xBC, 0xF4}};
    using Base = IUnknown;
    virtual HRESULT GetStreamCount(DWORD* inputs, DWORD* outputs) = 0;
    virtual HRESULT SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) = 0;
    virtual HRESULT SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) = 0;
    // Drops what is held.
    virtual HRESULT Flush() = 0;
    // Takes one input buffer; the object may keep it until its output is taken.
    virtual HRESULT ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags,
                                 REFERENCE_TIME timestamp, REFERENCE_TIME timelength) = 0;
    // Writes the output of what was taken into the given buffers.
    virtual HRESULT ProcessOutput(DWORD flags, DWORD count, DMO_OUTPUT_DATA_BUFFER* buffers,
                                  DWORD* status) = 0;
};

// The same object working on a buffer in place.
struct IMediaObjectInPlace : IUnknown {
    static constexpr IID iid{
        0x651B9AD0, 0x0FC7, 0x4AA9, {0x95, 0x38, 0xD8, 0x99, 0x31, 0x01, 0x07, 0x41}};
    using Base = IUnknown;
    virtual HRESULT Process(ULONG size, BYTE* data, REFERENCE_TIME start, DWORD flags) = 0;
};

// Walks the registered objects of a category.
struct IEnumDMO : IUnknown {
    static constexpr IID iid{
        0x2C3CD98A, 0x2BFA, 0x4A53, {0x9C, 0x27, 0x52, 0x49, 0xBA, 0x64, 0xBA, 0x0F}};
    using Base = IUnknown;
    // Up to count entries; each name in task memory for the caller to free.
    // S_FALSE when fewer remained.
    virtual HRESULT Next(DWORD count, CLSID* clsids, WCHAR** names, DWORD* fetched) = 0;
    virtual HRESULT Skip(DWORD count) = 0;
    virtual HRESULT Reset() = 0;
};

// ---- registration and enumeration --------------------------------------------
// Registers a media object's name under a category (the class itself is made
// through CoRegisterClassObject). A second registration of a class replaces
// the first.
HRESULT DMORegister(LPCWSTR name, REFCLSID clsid, REFGUID category, DWORD flags, DWORD inTypes,
                    const DMO_PARTIAL_MEDIATYPE* in, DWORD outTypes,
                    const DMO_PARTIAL_MEDIATYPE* out);
HRESULT DMOUnregister(REFCLSID clsid, REFGUID category);
// The registered objects of category in registration order (the installed
// effects first); keyed ones only with DMO_ENUMF_INCLUDE_KEYED. Types are
// not filtered (fault site "DMOEnum").
HRESULT DMOEnum(REFGUID category, DWORD flags, DWORD inTypes, const DMO_PARTIAL_MEDIATYPE* in,
                DWORD outTypes, const DMO_PARTIAL_MEDIATYPE* out, IEnumDMO** enumerator);

// Installs the machine's effects (the built-in ones and the frei0r plug-ins)
// in the class registry and the video-effect category, once per process;
// every enumeration does it first.
void DMOInstallEffects();

// The class identifier a frei0r plug-in of this name is installed under.
CLSID DMOFrei0rClassId(const std::string& name);

// The built-in effects.
inline constexpr CLSID CLSID_KVInvertEffect = {
    0x6B1C2E01, 0x5A3D, 0x4E7F, {0x9A, 0x10, 0x4B, 0x56, 0x00, 0x00, 0x00, 0x01}};
inline constexpr CLSID CLSID_KVGreyEffect = {
    0x6B1C2E01, 0x5A3D, 0x4E7F, {0x9A, 0x10, 0x4B, 0x56, 0x00, 0x00, 0x00, 0x02}};
inline constexpr CLSID CLSID_KVFlipEffect = {
    0x6B1C2E01, 0x5A3D, 0x4E7F, {0x9A, 0x10, 0x4B, 0x56, 0x00, 0x00, 0x00, 0x03}};
inline constexpr CLSID CLSID_KVBoxBlurEffect = {
    0x6B1C2E01, 0x5A3D, 0x4E7F, {0x9A, 0x10, 0x4B, 0x56, 0x00, 0x00, 0x00, 0x04}};

// ---- helpers of the effects ------------------------------------------------------
// An IMediaBuffer over bytes someone else owns, of capacity maxLength.
ComPtr<IMediaBuffer> CreateMediaBufferOn(BYTE* data, DWORD maxLength, DWORD length);

}  // namespace win
