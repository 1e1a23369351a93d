// The video codec manager: codecs located by FOURCC and driven through the
// IC* calls with bitmap headers, backed by libavcodec and libswscale. The
// installed codecs are those of a fixed catalogue whose encoder and decoder
// this machine's libavcodec has and whose stream needs no format data beyond
// a 40-byte header. Every call on a handle is serialised on that handle;
// different handles may be used from different threads at once.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

namespace vfw {

using win::BITMAPINFOHEADER;
using win::DWORD;
using win::FOURCC;
using win::LONG;
using win::WORD;

// A codec handle; 0 is none.
using HIC = uintptr_t;
// What the calls answer: an ICERR code, or a size.
using LRESULT = intptr_t;

inline constexpr FOURCC ICTYPE_VIDEO = win::MAKEFOURCC('v', 'i', 'd', 'c');

// Modes of ICLocate and ICOpen.
inline constexpr WORD ICMODE_COMPRESS = 1;
inline constexpr WORD ICMODE_DECOMPRESS = 2;
inline constexpr WORD ICMODE_FASTDECOMPRESS = 3;
inline constexpr WORD ICMODE_QUERY = 4;

// Results.
inline constexpr LRESULT ICERR_OK = 0;
inline constexpr LRESULT ICERR_DONTDRAW = 1;  // no picture came out of this block
inline constexpr LRESULT ICERR_NEWPALETTE = 2;
inline constexpr LRESULT ICERR_GOTOKEYFRAME = 3;
inline constexpr LRESULT ICERR_STOPDRAWING = 4;
inline constexpr LRESULT ICERR_UNSUPPORTED = -1;
inline constexpr LRESULT ICERR_BADFORMAT = -2;
inline constexpr LRESULT ICERR_MEMORY = -3;
inline constexpr LRESULT ICERR_INTERNAL = -4;
inline constexpr LRESULT ICERR_BADFLAGS = -5;
inline constexpr LRESULT ICERR_BADPARAM = -6;
inline constexpr LRESULT ICERR_BADSIZE = -7;
inline constexpr LRESULT ICERR_BADHANDLE = -8;
inline constexpr LRESULT ICERR_CANTUPDATE = -9;
inline constexpr LRESULT ICERR_ABORT = -10;
inline constexpr LRESULT ICERR_ERROR = -100;
inline constexpr LRESULT ICERR_BADBITDEPTH = -200;
inline constexpr LRESULT ICERR_BADIMAGESIZE = -201;

// ICCompress flags in and out.
inline constexpr DWORD ICCOMPRESS_KEYFRAME = 0x00000001;  // make this frame a key frame
inline constexpr DWORD AVIIF_KEYFRAME = 0x00000010;       // the block is a key frame
// ICINFO flags.
inline constexpr DWORD VIDCF_QUALITY = 0x0001;  // the quality argument is honoured
inline constexpr DWORD VIDCF_TEMPORAL = 0x0004;  // blocks depend on earlier blocks

// What a codec says about itself.
struct ICINFO {
    DWORD dwSize = sizeof(ICINFO);
    DWORD fccType = 0;
    DWORD fccHandler = 0;  // the codec's own FOURCC
    DWORD dwFlags = 0;
    DWORD dwVersion = 0;
    DWORD dwVersionICM = 0;
    win::WCHAR szName[16] = {};
    win::WCHAR szDescription[128] = {};
    win::WCHAR szDriver[128] = {};
};
static_assert(sizeof(ICINFO) == 568);

// The default of the quality scale (1 worst .. 10000 best) that quality 0
// stands for.
inline constexpr DWORD ICQUALITY_DEFAULT = 7500;

// The index-th installed codec of type fccType (0 for any); false past the
// last one.
bool ICInfo(DWORD fccType, DWORD index, ICINFO* info);
// Opens the codec of fccHandler (matched ignoring letter case) for mode.
HIC ICOpen(DWORD fccType, DWORD fccHandler, WORD mode);
// The first codec (of fccHandler, or any for 0) that can turn in into out
// (or into anything when out is null) in mode; 0 when none can.
HIC ICLocate(DWORD fccType, DWORD fccHandler, const BITMAPINFOHEADER* in,
             const BITMAPINFOHEADER* out, WORD mode);
// Fills info (up to size bytes); the bytes copied, 0 for a bad handle.
LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD size);
LRESULT ICClose(HIC hic);

// With out null: the bytes of the coded format (40). Otherwise fills out
// with the coded format for frames of in.
LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out);
// The largest block one frame of in can become; 0 when in cannot be coded.
LRESULT ICCompressGetSize(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
LRESULT ICCompressBegin(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
LRESULT ICCompressEnd(HIC hic);
// Codes the frame bits (of inHeader, rows padded to 4 bytes) into data, at
// most ICCompressGetSize bytes; outHeader->biSizeImage becomes the block's
// size. Quality 1..10000, 0 for the codec's default.
LRESULT ICCompress(HIC hic, DWORD flags, BITMAPINFOHEADER* outHeader, void* data,
                   const BITMAPINFOHEADER* inHeader, const void* bits, DWORD* ckid,
                   DWORD* outFlags, LONG frameNum, DWORD frameSize, DWORD quality,
                   const BITMAPINFOHEADER* prevHeader, const void* prev);

LRESULT ICDecompressBegin(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
LRESULT ICDecompressEnd(HIC hic);
// Decodes format->biSizeImage bytes of data into bits, a frame of outHeader
// (rows padded to 4 bytes). Nothing is written unless the result is ICERR_OK.
LRESULT ICDecompress(HIC hic, DWORD flags, const BITMAPINFOHEADER* format, const void* data,
                     const BITMAPINFOHEADER* outHeader, void* bits);

// Case-insensitive FOURCC equality.
bool SameFourCC(FOURCC a, FOURCC b);
// The four characters of a FOURCC.
inline constexpr FOURCC FourCC(const char (&s)[5]) { return win::MAKEFOURCC(s[0], s[1], s[2], s[3]); }

}  // namespace vfw
