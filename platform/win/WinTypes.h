// The Windows data types the media layers exchange: integer widths, result
// codes, GUIDs, rectangles, bitmap and video headers and wave formats, laid
// out as published so that headers built here mean the same bytes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win {

using BYTE = uint8_t;              // 8-bit unsigned
using WORD = uint16_t;             // 16-bit unsigned
using DWORD = uint32_t;            // 32-bit unsigned
using UINT = uint32_t;             // 32-bit unsigned
using ULONG = uint32_t;            // 32-bit unsigned (LP64 keeps Windows' 32)
using LONG = int32_t;              // 32-bit signed (LP64 keeps Windows' 32)
using LONGLONG = int64_t;          // 64-bit signed
using ULONGLONG = uint64_t;        // 64-bit unsigned
using BOOL = int32_t;              // 32-bit truth value, TRUE or FALSE
using HRESULT = int32_t;           // result code: negative is failure
using REFERENCE_TIME = int64_t;    // time in 100-nanosecond units
using FOURCC = DWORD;              // four characters packed low byte first
using WCHAR = char16_t;            // UTF-16 code unit
using OLECHAR = char16_t;          // UTF-16 code unit of COM strings
using LPOLESTR = OLECHAR*;         // writable COM string
using LPCOLESTR = const OLECHAR*;  // read-only COM string
using LPCWSTR = const WCHAR*;      // read-only wide string
using LPVOID = void*;              // untyped pointer
using DWORD_PTR = uintptr_t;  // pointer-sized unsigned
using LONG_PTR = intptr_t;    // pointer-sized signed
using UINT_PTR = uintptr_t;   // pointer-sized unsigned

// Some C libraries' headers (libdv, libjpeg) define TRUE and FALSE as macros of the
// same values; where one came first its macro serves.
#ifndef TRUE
inline constexpr BOOL TRUE = 1;  // truth of BOOL
#endif
#ifndef FALSE
inline constexpr BOOL FALSE = 0;  // falsehood of BOOL
#endif

// Packs four characters into a FOURCC, the first in the lowest byte.
constexpr FOURCC MAKEFOURCC(char c0, char c1, char c2, char c3) {
    return DWORD(BYTE(c0)) | (DWORD(BYTE(c1)) << 8) | (DWORD(BYTE(c2)) << 16) |
           (DWORD(BYTE(c3)) << 24);
}
// The same packing under its multimedia-I/O name.
constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3) {
    return MAKEFOURCC(c0, c1, c2, c3);
}
// The four characters of a FOURCC, non-printing ones shown as '.'.
std::string FourCCToString(FOURCC fcc);

// ---- result codes ---------------------------------------------------------
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}  // success: sign bit clear
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}  // failure: sign bit set
// Builds a code from severity (1 failure), facility (11 bits) and code (16 bits).
constexpr HRESULT MAKE_HRESULT(unsigned sev, unsigned fac, unsigned code) {
    return HRESULT((DWORD(sev) << 31) | ((DWORD(fac) & 0x7FF) << 16) | (DWORD(code) & 0xFFFF));
}
constexpr unsigned HRESULT_FACILITY(HRESULT hr) {
    return (DWORD(hr) >> 16) & 0x7FF;
}  // facility
constexpr unsigned HRESULT_CODE(HRESULT hr) {
    return DWORD(hr) & 0xFFFF;
}  // code part
inline constexpr unsigned FACILITY_ITF = 4;    // interface-specific codes
inline constexpr unsigned FACILITY_WIN32 = 7;  // wrapped Win32 errors
// Our own facility: a failure of a Linux backend (FFmpeg, SDL, a file), its
// low 16 bits the backend's error number where it has one.
inline constexpr unsigned FACILITY_KV_BACKEND = 0x4B5;
// A failure code in our backend facility.
constexpr HRESULT KV_E_BACKEND(unsigned code) {
    return MAKE_HRESULT(1, FACILITY_KV_BACKEND, code);
}

inline constexpr HRESULT S_OK = 0;                                     // success
inline constexpr HRESULT S_FALSE = 1;                                  // success, answer "no"
inline constexpr HRESULT NOERROR = 0;                                  // success
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);              // not implemented
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);          // interface not supported
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003);              // null pointer argument
inline constexpr HRESULT E_ABORT = HRESULT(0x80004004);                // operation aborted
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005);                 // unspecified failure
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);           // unexpected failure
inline constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005);         // access denied
inline constexpr HRESULT E_HANDLE = HRESULT(0x80070006);               // invalid handle
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);          // out of memory
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);           // invalid argument
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);  // cannot aggregate
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111);  // factory lacks class
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);        // class not registered
inline constexpr HRESULT MK_E_SYNTAX = HRESULT(0x800401E4);                // bad display name
inline constexpr HRESULT MK_E_NOOBJECT = HRESULT(0x800401E5);              // moniker names nothing
inline constexpr HRESULT MK_E_NOSTORAGE = HRESULT(0x800401ED);             // no such storage
inline constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3);           // bad class string
inline constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002);         // file not found
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = HRESULT(0x80070490);      // no such property
// A Win32 error number as a result code.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD e) {
    return HRESULT(e) <= 0 ? HRESULT(e) : MAKE_HRESULT(1, FACILITY_WIN32, e);
}
// The code's usual name ("E_FAIL"), or its value as 0x%08X when it has none.
std::string HResultName(HRESULT hr);

// ---- GUID -----------------------------------------------------------------
// A 128-bit globally unique identifier.
struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
    friend constexpr bool operator<(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;                   // interface identifier
using CLSID = GUID;                 // class identifier
using REFGUID = const GUID&;        // GUID argument
using REFIID = const IID&;          // IID argument
using REFCLSID = const CLSID&;      // CLSID argument
using LPCLSID = CLSID*;             // CLSID out-argument
inline constexpr GUID GUID_NULL{};  // the all-zero GUID
// True when the two GUIDs are equal.
constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b;
}
constexpr bool IsEqualIID(REFIID a, REFIID b) {
    return a == b;
}  // IIDs equal
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return a == b;
}  // CLSIDs equal
// The GUID of a FOURCC media subtype: {fcc-0000-0010-8000-00AA00389B71}.
constexpr GUID FOURCCMap(FOURCC fcc) {
    return GUID{fcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// ---- strings --------------------------------------------------------------
std::u16string ToUtf16(std::string_view utf8);  // UTF-8 to UTF-16; bad bytes become U+FFFD
std::string ToUtf8(std::u16string_view utf16);  // UTF-16 to UTF-8; lone surrogates become U+FFFD
size_t WStrLen(LPCOLESTR s);  // length of a null-terminated wide string (0 for null)

// ---- geometry -------------------------------------------------------------
struct RECT {  // a rectangle, right and bottom exclusive
    LONG left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(RECT) == 16);
struct POINT {  // a point
    LONG x = 0, y = 0;
};
struct SIZE {  // an extent
    LONG cx = 0, cy = 0;
};

// ---- bitmaps and video headers --------------------------------------------
inline constexpr DWORD BI_RGB = 0;        // uncompressed RGB
inline constexpr DWORD BI_BITFIELDS = 3;  // RGB with colour masks

struct RGBQUAD {  // one palette entry
    BYTE rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
// A device-independent bitmap's header; a positive height is bottom-up.
struct BITMAPINFOHEADER {
    DWORD biSize = 40;             // this header's size
    LONG biWidth = 0;              // pixels per row
    LONG biHeight = 0;             // rows; positive is bottom-up, negative top-down
    WORD biPlanes = 1;             // always 1
    WORD biBitCount = 0;           // bits per pixel
    DWORD biCompression = BI_RGB;  // BI_RGB or a FOURCC
    DWORD biSizeImage = 0;         // image bytes (may be 0 for BI_RGB)
    LONG biXPelsPerMeter = 0;      // horizontal resolution
    LONG biYPelsPerMeter = 0;      // vertical resolution
    DWORD biClrUsed = 0;           // palette entries used
    DWORD biClrImportant = 0;      // palette entries needed
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
struct BITMAPINFO {  // a header with its first palette entry
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
// Bytes per row of an uncompressed DIB: padded to 4 bytes.
constexpr DWORD DIBWIDTHBYTES(LONG width, WORD bitCount) {
    return DWORD(((uint64_t(width < 0 ? -int64_t(width) : width) * bitCount + 31) / 32) * 4);
}

// The format block of a video media type.
struct VIDEOINFOHEADER {
    RECT rcSource;                       // the part of the source to use
    RECT rcTarget;                       // where it goes in the destination
    DWORD dwBitRate = 0;                 // bits per second
    DWORD dwBitErrorRate = 0;            // bit errors per second
    REFERENCE_TIME AvgTimePerFrame = 0;  // frame period, 100 ns units
    BITMAPINFOHEADER bmiHeader;          // the frame's bitmap header
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
struct TRUECOLORINFO {  // colour masks and a palette
    DWORD dwBitMasks[3];
    RGBQUAD bmiColors[256];
};
// A video format block with room for a palette or colour masks.
struct VIDEOINFO {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
    union {
        RGBQUAD bmiColors[256];
        DWORD dwBitMasks[3];
        TRUECOLORINFO TrueColorInfo;
    };
    VIDEOINFO() : TrueColorInfo{} {}
};
static_assert(sizeof(VIDEOINFO) == 1128);

// ---- wave formats ---------------------------------------------------------
inline constexpr WORD WAVE_FORMAT_PCM = 1;              // integer PCM
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;       // float PCM
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;  // WAVEFORMATEXTENSIBLE follows

#pragma pack(push, 1)
// A wave format; cbSize extra bytes follow it.
struct WAVEFORMATEX {
    WORD wFormatTag = WAVE_FORMAT_PCM;  // format tag
    WORD nChannels = 0;                 // channels
    DWORD nSamplesPerSec = 0;           // sample frames per second
    DWORD nAvgBytesPerSec = 0;          // bytes per second
    WORD nBlockAlign = 0;               // bytes per sample frame
    WORD wBitsPerSample = 0;            // bits per sample
    WORD cbSize = 0;                    // extra bytes that follow
};
// A wave format with valid bits, a speaker mask and a subformat GUID.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    union {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples{};
    DWORD dwChannelMask = 0;  // speaker positions, one bit each
    GUID SubFormat;           // KSDATAFORMAT_SUBTYPE_PCM for integer PCM
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
// The subformat of integer PCM in a WAVEFORMATEXTENSIBLE.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = FOURCCMap(0x00000001);
// The subformat of float PCM in a WAVEFORMATEXTENSIBLE.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = FOURCCMap(0x00000003);
// A PCM WAVEFORMATEX with its block align and byte rate filled in.
WAVEFORMATEX MakePcmFormat(DWORD rate, WORD channels, WORD bits);

}  // namespace win
