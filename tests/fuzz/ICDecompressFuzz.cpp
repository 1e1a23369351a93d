// Decodes one block with one of the installed codecs: the input's first four
// bytes pick the codec (matched by FOURCC, or by their value when none has
// it), the next two the frame size and depth, the rest is the block. The
// decoder must answer with a code and never read past the block or write
// past the frame.
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/vfw/Vfw.h"

using namespace vfw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);  // corrupt blocks are the point; their messages are noise
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    std::vector<ICINFO> codecs;
    ICINFO info;
    for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) codecs.push_back(info);
    if (codecs.empty()) return 0;
    FOURCC fcc;
    std::memcpy(&fcc, data, 4);
    FOURCC chosen = codecs[fcc % codecs.size()].fccHandler;
    for (auto& c : codecs)
        if (SameFourCC(c.fccHandler, fcc)) chosen = c.fccHandler;
    const bool dv = SameFourCC(chosen, FourCC("DVSD"));
    BITMAPINFOHEADER coded, out;
    coded.biWidth = out.biWidth = dv ? 720 : 1 + data[4] % 64;
    coded.biHeight = out.biHeight = dv ? ((data[5] & 1) ? 480 : 576) : 1 + (data[5] >> 2) % 64;
    coded.biCompression = chosen;
    coded.biBitCount = 24;
    out.biBitCount = (data[5] & 2) ? 32 : 24;
    // The block lives in a buffer of exactly its size, so any over-read shows.
    std::vector<uint8_t> block(data + 6, data + size);
    coded.biSizeImage = DWORD(block.size());
    std::vector<uint8_t> frame(size_t(win::DIBWIDTHBYTES(out.biWidth, out.biBitCount)) *
                               size_t(out.biHeight));
    const HIC hic = ICLocate(ICTYPE_VIDEO, chosen, &coded, &out, ICMODE_DECOMPRESS);
    if (!hic) return 0;
    if (ICDecompressBegin(hic, &coded, &out) == ICERR_OK) {
        ICDecompress(hic, 0, &coded, block.empty() ? nullptr : block.data(), &out, frame.data());
        ICDecompressEnd(hic);
    }
    ICClose(hic);
    return 0;
}
