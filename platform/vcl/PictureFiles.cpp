// The picture file decoders: BMP of our own, PNG through libpng, JPEG
// through libjpeg. Every size and offset a file gives is checked against
// the bytes there are before anything is read, so a corrupt or truncated
// file is an error naming it, never a read outside the file.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/vcl/Picture.h"

namespace vcl {

namespace {

[[noreturn]] void Bad(const std::string& name, const std::string& what) {
    throw EInvalidGraphic(name + ": " + what);
}

void CheckSize(int64_t w, int64_t h, const std::string& name) {
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        Bad(name,
            "picture size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range");
}

// ---- BMP ------------------------------------------------------------------------

struct TBmpReader {
    const std::vector<uint8_t>& b;
    const std::string& name;
    uint32_t U16(size_t at) const {
        if (at + 2 > b.size()) Bad(name, "the file is cut short");
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
    }
    uint32_t U32(size_t at) const {
        if (at + 4 > b.size()) Bad(name, "the file is cut short");
        return U16(at) | U16(at + 2) << 16;
    }
};

int MaskShift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}
int MaskBits(uint32_t mask) {
    mask >>= MaskShift(mask);
    int n = 0;
    while (mask & 1) mask >>= 1, ++n;
    return n;
}
uint8_t MaskValue(uint32_t px, uint32_t mask) {
    if (!mask) return 0;
    const int bits = MaskBits(mask);
    const uint32_t v = (px & mask) >> MaskShift(mask);
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    const uint32_t top = (1u << bits) - 1;
    return uint8_t(top ? v * 255 / top : 0);
}

}  // namespace

TBitmap DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& name) {
    const TBmpReader r{bytes, name};
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') Bad(name, "not a BMP file");
    const uint32_t dataOffset = r.U32(10);
    const uint32_t headerSize = r.U32(14);
    int64_t width, height;
    uint32_t bits, compression = 0, colours = 0;
    size_t paletteEntry = 4;
    if (headerSize == 12) {  // the old core header
        width = r.U16(18);
        height = int16_t(r.U16(20));
        bits = r.U16(24);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 124) {
        width = int32_t(r.U32(18));
        height = int32_t(r.U32(22));
        if (r.U16(26) != 1) Bad(name, "more than one colour plane");
        bits = r.U16(28);
        compression = r.U32(30);
        colours = r.U32(46);
    } else {
        Bad(name, "unknown BMP header of " + std::to_string(headerSize) + " bytes");
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    CheckSize(width, height, name);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        Bad(name, std::to_string(bits) + " bits per pixel are not supported");
    const bool rle8 = compression == 1, rle4 = compression == 2, fields = compression == 3;
    if (compression > 3 || (rle8 && bits != 8) || (rle4 && bits != 4) || (fields && bits != 32))
        Bad(name, "compression " + std::to_string(compression) + " with " + std::to_string(bits) +
                      " bits per pixel is not supported");
    if ((rle8 || rle4) && topDown) Bad(name, "a run-length picture cannot be top-down");

    // The palette of the indexed forms, and the masks of BI_BITFIELDS.
    std::vector<uint8_t> palette;  // B, G, R per entry
    const size_t paletteAt = 14 + size_t(headerSize);
    if (bits <= 8) {
        const uint32_t entries = colours ? colours : (1u << bits);
        if (entries > 256) Bad(name, "a palette of more than 256 colours");
        if (paletteAt + size_t(entries) * paletteEntry > bytes.size())
            Bad(name, "the palette is cut short");
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* p = &bytes[paletteAt + i * paletteEntry];
            palette.insert(palette.end(), p, p + 3);
        }
        palette.resize(256 * 3, 0);  // indices past the palette read black
    }
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};  // red, green, blue
    if (fields) {
        const size_t at = headerSize >= 52 ? 54 : paletteAt;
        for (int i = 0; i < 3; ++i) masks[i] = r.U32(at + size_t(i) * 4);
    }
    if (dataOffset >= bytes.size()) Bad(name, "the pixel data lies beyond the end of the file");

    TBitmap bmp;
    bmp.SetSize(int(width), int(height));
    auto put = [&](int64_t x, int64_t y, const uint8_t* bgr) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        std::memcpy(bmp.ScanLine(int(topDown ? y : height - 1 - y)) + x * 3, bgr, 3);
    };
    auto index = [&](int64_t x, int64_t y, unsigned i) {
        put(x, y, &palette[size_t(i & 255) * 3]);
    };

    if (rle8 || rle4) {
        // Pixels a run does not reach stay black, as the format leaves them.
        for (int y = 0; y < height; ++y) std::memset(bmp.ScanLine(y), 0, size_t(width) * 3);
        size_t at = dataOffset;
        int64_t x = 0, y = 0;  // y counts rows from the bottom
        auto need = [&](size_t n) {
            if (at + n > bytes.size()) Bad(name, "the run-length data is cut short");
        };
        for (;;) {
            need(2);
            const unsigned count = bytes[at], value = bytes[at + 1];
            at += 2;
            if (count > 0) {
                for (unsigned i = 0; i < count; ++i, ++x)
                    index(x, y, rle8 ? value : ((i & 1) ? value & 15 : value >> 4));
                continue;
            }
            if (value == 0) {  // end of line
                x = 0;
                ++y;
            } else if (value == 1) {  // end of picture
                break;
            } else if (value == 2) {  // move
                need(2);
                x += bytes[at];
                y += bytes[at + 1];
                at += 2;
            } else {  // a literal run of `value` pixels, padded to 16 bits
                const size_t n = rle8 ? value : (value + 1) / 2;
                need(n);
                for (unsigned i = 0; i < value; ++i, ++x) {
                    const unsigned v = rle8 ? bytes[at + i] : bytes[at + i / 2];
                    index(x, y, rle8 ? v : ((i & 1) ? v & 15 : v >> 4));
                }
                at += (n + 1) / 2 * 2;
            }
            if (y >= height) break;
        }
        return bmp;
    }

    const size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
    if (uint64_t(dataOffset) + uint64_t(rowBytes) * uint64_t(height) > bytes.size())
        Bad(name, "the pixel data is cut short");
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = &bytes[dataOffset + size_t(y) * rowBytes];
        for (int64_t x = 0; x < width; ++x) {
            switch (bits) {
                case 1:
                    index(x, y, (row[x / 8] >> (7 - x % 8)) & 1);
                    break;
                case 4:
                    index(x, y, (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4);
                    break;
                case 8:
                    index(x, y, row[x]);
                    break;
                case 24:
                    put(x, y, row + x * 3);
                    break;
                case 32: {
                    const uint8_t* p = row + x * 4;
                    const uint32_t px = uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                        uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                    const uint8_t bgr[3] = {MaskValue(px, masks[2]), MaskValue(px, masks[1]),
                                            MaskValue(px, masks[0])};
                    put(x, y, bgr);
                    break;
                }
            }
        }
    }
    return bmp;
}

// ---- PNG ------------------------------------------------------------------------

TBitmap DecodePng(const std::vector<uint8_t>& bytes, const std::string& name) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        Bad(name, std::string("not a readable PNG file (") + image.message + ")");
    struct TFree {
        png_image* p;
        ~TFree() { png_image_free(p); }
    } release{&image};
    CheckSize(image.width, image.height, name);
    image.format = PNG_FORMAT_BGR;
    TBitmap bmp;
    bmp.SetSize(int(image.width), int(image.height));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, bmp.ScanLine(0), int(image.width) * 3, nullptr))
        Bad(name, std::string("corrupt PNG data (") + image.message + ")");
    return bmp;
}

// ---- JPEG -----------------------------------------------------------------------

namespace {

struct TJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
    auto* err = reinterpret_cast<TJpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

// A warning (a premature end, corrupt entropy data) ends the read: the
// library would fill the missing part with grey and report success.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0) JpegFail(info);
}

}  // namespace

TBitmap DecodeJpeg(const std::vector<uint8_t>& bytes, const std::string& name) {
    jpeg_decompress_struct info;
    TJpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegMessage;
    err.message[0] = 0;
    // Nothing with a destructor lives between here and the jump back.
    TBitmap* bmp = new TBitmap;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        delete bmp;
        Bad(name, std::string("corrupt JPEG data (") + err.message + ")");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxPictureSide ||
        info.image_height > kMaxPictureSide ||
        int64_t(info.image_width) * info.image_height > kMaxPicturePixels) {
        std::snprintf(err.message, sizeof err.message, "picture size %u x %u is out of range",
                      info.image_width, info.image_height);
        std::longjmp(err.jump, 1);
    }
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    bmp->SetSize(int(info.output_width), int(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = bmp->ScanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    TBitmap result(*bmp);
    delete bmp;
    return result;
}

}  // namespace vcl
