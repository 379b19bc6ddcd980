/*
 * These tests check OWImage decoding against PNG and JPEG files built in memory with libpng and
 * libjpeg-turbo, each decoded into RGBA pixels read back through pixel(). The cases cover every
 * PNG colour type, JPEG, reading from a file, padding to a power of two, and refusals. Corrupt
 * files are made by cutting or flipping bytes, or by rewriting header sizes with claimSize, which
 * uses fixCRC to keep the chunk CRC valid so the size check itself is reached. A refusal must
 * return null and leave OWImage::lastError non-empty, and a good decode must clear it.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "OWImage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes a PNG of `w` x `h` from rows of packed samples in the given colour type.
Bytes writePNG(uint32_t w, uint32_t h, int colorType, int bitDepth, const Bytes& samples, bool interlace = false,
               const std::vector<png_color>& palette = {}, const Bytes& trns = {}) {
    // Errors inside libpng jump back to the setjmp below, which frees the writer and returns an
    // empty buffer.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "png writer failed";
        return {};
    }
    // The write callback appends each block libpng emits to `out` through the I/O pointer, with no
    // flush callback.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, bitDepth, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    // PNG stores 16-bit samples big-endian, so a swap is asked for.
    if (bitDepth == 16) png_set_swap(png);  // samples are given little-endian
    // The samples are split evenly into h rows, so they must be packed with no row padding; a 2 x
    // 2 RGBA picture of 16 bytes gives 8 per row.
    std::size_t rowBytes = samples.size() / h;
    std::vector<png_bytep> rows(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(samples.data() + y * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Quality 95 with 4:4:4 sampling keeps colours close, but JPEG stays lossy, so its tests compare
// with margins instead of exact values.
Bytes writeJPEG(int w, int h, const Bytes& rgb) {
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The row pitch is w * 3 for tightly packed RGB.
    EXPECT_EQ(tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0), 0);
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

// Rows are bytesPerRow apart, which can exceed width * 4 once the picture is padded, so the row
// offset uses it rather than the width.
std::vector<int> pixel(OWImage* img, uint32_t x, uint32_t y) {
    const uint8_t* p = img->pixels() + y * img->bytesPerRow() + static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

OWImage* decode(const Bytes& b) { return OWImage::imageWithData(b.data(), b.size()); }

// The pool gives each test a scope for autoreleased images.
struct ImageTest : ::testing::Test {
    OWAutoreleasePool pool;
};

TEST_F(ImageTest, PNGColourTypesDecodeToStraightRGBA) {
    struct Case {
        const char* what;
        Bytes png;
        bool hasAlpha;
        uint32_t bits;
        std::vector<int> first, last;  // pixel (0,0) and (1,1) of a 2 x 2 picture
    };
    const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}};
    // Grey expands into three equal channels, a missing alpha becomes 255, palette index 0 takes
    // alpha 0 from the one-entry transparency table while index 1 stays 255, and 16-bit samples
    // come back as 8 bits while bitsPerComponent still reports 16.
    const Case cases[] = {
        {"RGBA", writePNG(2, 2, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 250, 251, 252, 253}), true, 8,
         {1, 2, 3, 4}, {250, 251, 252, 253}},
        {"RGB", writePNG(2, 2, PNG_COLOR_TYPE_RGB, 8, {9, 8, 7, 0, 0, 0, 0, 0, 0, 6, 5, 4}), false, 8, {9, 8, 7, 255},
         {6, 5, 4, 255}},
        {"gray", writePNG(2, 2, PNG_COLOR_TYPE_GRAY, 8, {17, 0, 0, 99}), false, 8, {17, 17, 17, 255}, {99, 99, 99, 255}},
        {"gray and alpha", writePNG(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {17, 40, 0, 0, 0, 0, 99, 200}), true, 8,
         {17, 17, 17, 40}, {99, 99, 99, 200}},
        {"palette", writePNG(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 1}, false, palette), false, 8,
         {10, 20, 30, 255}, {200, 100, 50, 255}},
        {"palette with transparency", writePNG(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 1}, false, palette, {0}), true,
         8, {10, 20, 30, 0}, {200, 100, 50, 255}},
        {"16-bit RGBA", writePNG(2, 2, PNG_COLOR_TYPE_RGBA, 16, Bytes(32, 0xFF)), true, 16, {255, 255, 255, 255},
         {255, 255, 255, 255}},
        {"interlaced RGB", writePNG(2, 2, PNG_COLOR_TYPE_RGB, 8, {9, 8, 7, 0, 0, 0, 0, 0, 0, 6, 5, 4}, true), false, 8,
         {9, 8, 7, 255}, {6, 5, 4, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OWImage* img = decode(c.png);
        ASSERT_NE(img, nullptr) << OWImage::lastError();
        EXPECT_EQ(img->width(), 2u);
        EXPECT_EQ(img->height(), 2u);
        EXPECT_TRUE(img->hasColorSpace());
        EXPECT_EQ(img->hasAlpha(), c.hasAlpha);
        EXPECT_EQ(img->bitsPerComponent(), c.bits);
        EXPECT_EQ(pixel(img, 0, 0), c.first);
        EXPECT_EQ(pixel(img, 1, 1), c.last);
    }
}

TEST_F(ImageTest, JPEGDecodesOpaqueWithRowsFromTheTop) {
    // 16 x 16: top half red, bottom half blue.
    Bytes rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Only red and blue are written, so green stays 0 throughout.
            rgb[(y * 16 + x) * 3] = y < 8 ? 255 : 0;
            rgb[(y * 16 + x) * 3 + 2] = y < 8 ? 0 : 255;
        }
    OWImage* img = decode(writeJPEG(16, 16, rgb));
    ASSERT_NE(img, nullptr) << OWImage::lastError();
    EXPECT_EQ(img->width(), 16u);
    EXPECT_FALSE(img->hasAlpha());
    EXPECT_EQ(img->alphaInfo(), kOWImageAlphaNoneSkipLast);
    // Row 2 lies in the red half and row 13 in the blue half, which shows that pixel row 0 is the
    // top of the picture.
    auto top = pixel(img, 4, 2), bottom = pixel(img, 4, 13);
    EXPECT_GT(top[0], 240);
    EXPECT_LT(top[2], 16);
    EXPECT_LT(bottom[0], 16);
    EXPECT_GT(bottom[2], 240);
    EXPECT_EQ(top[3], 255);
}

TEST_F(ImageTest, FilesAreReadThroughTheBundleReader) {
    // Without OW_TEST_TMP the file goes to /tmp.
    const char* dir = std::getenv("OW_TEST_TMP");
    std::string path = std::string(dir ? dir : "/tmp") + "/image_file.png";
    Bytes png = writePNG(3, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    OWImage* img = OWImage::imageWithContentsOfFile(path);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(pixel(img, 2, 0), (std::vector<int>{7, 8, 9, 255}));
    // A file that does not exist gives null.
    EXPECT_EQ(OWImage::imageWithContentsOfFile(path + ".absent"), nullptr);
}

// Recomputes the CRC of the chunk that starts at `at` (its length field).
void fixCRC(Bytes& png, std::size_t at) {
    // The length is big-endian, and the CRC covers the 4 type bytes plus the data and sits right
    // after them; for IHDR at 8 with length 13, bytes 12 to 28 are summed and the CRC lands at 29
    // to 32.
    uint32_t len = static_cast<uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + at + 4, len + 4));
    for (int i = 0; i < 4; ++i) png[at + 8 + len + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

TEST_F(ImageTest, CorruptDataGivesAnErrorNeverAPicture) {
    Bytes png = writePNG(8, 8, PNG_COLOR_TYPE_RGBA, 8, Bytes(8 * 8 * 4, 77));
    Bytes rgb(8 * 8 * 3, 128);
    Bytes jpeg = writeJPEG(8, 8, rgb);

    std::vector<std::pair<std::string, Bytes>> bad = {
        {"empty", {}},
        {"not an image", Bytes(64, 'x')},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
        {"JPEG markers only", Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
        {"JPEG header cut", Bytes(jpeg.begin(), jpeg.begin() + 40)},
        {"JPEG scan data cut", Bytes(jpeg.begin(), jpeg.end() - 30)},
        {"JPEG end marker missing", Bytes(jpeg.begin(), jpeg.end() - 2)},
    };
    // Every cut of the PNG before its end chunk.
    for (std::size_t keep = 9; keep + 12 < png.size(); keep += 5)
        bad.emplace_back("PNG cut at " + std::to_string(keep), Bytes(png.begin(), png.begin() + static_cast<long>(keep)));
    // The cuts above start at 9 bytes and step by 5, always stopping before the final 12-byte end
    // chunk.
    Bytes flipped = png;
    // The end chunk takes the last 12 bytes and the data chunk's CRC the 4 before them, so size -
    // 20 falls 4 bytes into the data before that CRC.
    flipped[png.size() - 20] ^= 0xFF;  // inside the image data: its CRC fails
    bad.emplace_back("PNG data flipped", flipped);
    // The IHDR length and type take bytes 8 to 15, so the width is bytes 16 to 19 and the height
    // 20 to 23.
    Bytes huge = png;  // IHDR starts at 8: a width of 2^30 with a valid CRC
    huge[16] = 0x40;
    huge[17] = huge[18] = huge[19] = 0;
    fixCRC(huge, 8);
    bad.emplace_back("PNG too large", huge);
    Bytes wide = png;  // 20000 x 8
    wide[16] = 0;
    wide[17] = 0;
    wide[18] = 0x4E;
    wide[19] = 0x20;
    fixCRC(wide, 8);
    bad.emplace_back("PNG wider than allowed", wide);

    // Every bad input must give null together with an error message; the valid decode afterwards
    // must clear the message.
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        EXPECT_EQ(OWImage::imageWithData(bytes.data(), bytes.size()), nullptr);
        EXPECT_FALSE(OWImage::lastError().empty());
    }
    ASSERT_NE(decode(png), nullptr);
    EXPECT_TRUE(OWImage::lastError().empty());
}

// Sets the size in the IHDR of a PNG (at offset 16) or the first SOF of a JPEG.
Bytes claimSize(Bytes b, uint32_t w, uint32_t h) {
    // A leading 0x89 marks a PNG: width and height are written big-endian into IHDR and its CRC is
    // redone.
    if (b[0] == 0x89) {
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
        }
        fixCRC(b, 8);
        return b;
    }
    // Otherwise the first SOF0 or SOF2 marker is found; after it come 2 length bytes and 1
    // precision byte, so the height is at +5 and +6 and the width at +7 and +8, and the i + 9
    // bound keeps these writes inside the buffer.
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = static_cast<unsigned char>(h >> 8);
            b[i + 6] = static_cast<unsigned char>(h);
            b[i + 7] = static_cast<unsigned char>(w >> 8);
            b[i + 8] = static_cast<unsigned char>(w);
            return b;
        }
    ADD_FAILURE() << "no frame header";
    return b;
}

// The padding is cleared, but for an opaque picture's first padding column
// and row, which repeat its edge (a texture filtered at the picture's right
// and bottom edges then blends in no black).
TEST_F(ImageTest, DecodedFilesArePaddedToPowerOfTwoWithTheEdgeRepeatedOnce) {
    // A 5 x 3 picture pads to 8 x 4, giving 32 bytes per row, with every sample 200.
    Bytes rgb(5 * 3 * 3, 200);
    Bytes rgba(5 * 3 * 4, 200);
    struct Case {
        const char* what;
        Bytes file;
        bool opaque;
    } cases[] = {
        {"opaque PNG", writePNG(5, 3, PNG_COLOR_TYPE_RGB, 8, rgb), true},
        {"JPEG", writeJPEG(5, 3, rgb), true},
        {"PNG with alpha", writePNG(5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OWImage* img = decode(c.file);
        ASSERT_NE(img, nullptr) << OWImage::lastError();
        ASSERT_TRUE(img->paddedToPowerOfTwo());
        ASSERT_EQ(img->bytesPerRow(), 8u * 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                auto p = pixel(img, x, y);
                // For an opaque picture, column 5 and row 3 copy the nearest edge pixel, clamped
                // with min, so (5, 3) repeats (4, 2); every other padding pixel, and all padding
                // of the picture with alpha, must be zero.
                if (x < 5 && y < 3)
                    EXPECT_EQ(p[3], c.opaque ? 255 : 200);
                else if (c.opaque && x <= 5 && y <= 3)
                    EXPECT_EQ(p, pixel(img, std::min(x, 4u), std::min(y, 2u))) << x << "," << y;
                else
                    EXPECT_EQ(p, (std::vector<int>{0, 0, 0, 0})) << x << "," << y;
            }
    }
}

// Sizes that would take more memory than the data could fill, or more than
// the cap, are refused before any pixel buffer is taken.
TEST_F(ImageTest, ClaimedSizesAreCheckedAgainstTheDataAndTheCap) {
    Bytes small = writePNG(8, 8, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 8 * 3, 9));
    Bytes jpeg = writeJPEG(8, 8, Bytes(8 * 8 * 3, 9));
    // 16384 x 4096 one-bit grey: a valid file of a few kilobytes that would
    // be 256 MiB as RGBA.
    Bytes bigBits(static_cast<std::size_t>(16384 / 8) * 4096, 0x55);
    // A rewritten PNG header of 16384 x 4096 is refused on size, while 4096 x 4096 is refused
    // because its data cannot fill that; both JPEG claims fail on their data, and the genuine
    // 1-bit file (2048 bytes a row) fails on size.
    struct Case {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"PNG header claiming 16384 x 4096", claimSize(small, 16384, 4096), "too large"},
        {"PNG header claiming 4096 x 4096", claimSize(small, 4096, 4096), "too short"},
        {"JPEG header claiming 16384 x 4096", claimSize(jpeg, 16384, 4096), "too short"},
        {"JPEG header claiming 4096 x 2048", claimSize(jpeg, 4096, 2048), "too short"},
        {"valid PNG of 16384 x 4096", writePNG(16384, 4096, PNG_COLOR_TYPE_GRAY, 1, bigBits), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.file), nullptr);
        // The expected reason is matched as a substring of the error text.
        EXPECT_NE(OWImage::lastError().find(c.error), std::string::npos) << OWImage::lastError();
    }
}

// A caller's cap on the sides is applied to the header: the 4096 x 4096
// file is a valid picture of a few kilobytes.
TEST_F(ImageTest, ACallersSideCapRefusesLargerPicturesFromTheirHeader) {
    // Zero-filled 1-bit grey rows of 512 bytes compress well, so the file is small while the
    // header claims 4096 on each side.
    const Bytes big = writePNG(4096, 4096, PNG_COLOR_TYPE_GRAY, 1, Bytes(static_cast<std::size_t>(4096 / 8) * 4096, 0));
    struct Case {
        const char* what;
        Bytes file;
        uint32_t cap;
        bool decoded;
    } cases[] = {
        {"PNG at the cap", writePNG(64, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(64 * 2 * 3, 9)), 64, true},
        {"PNG one wider", writePNG(65, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(65 * 2 * 3, 9)), 64, false},
        {"PNG one higher", writePNG(2, 65, PNG_COLOR_TYPE_RGB, 8, Bytes(2 * 65 * 3, 9)), 64, false},
        {"PNG of 4096 x 4096", big, 2048, false},
        {"JPEG at the cap", writeJPEG(64, 8, Bytes(64 * 8 * 3, 9)), 64, true},
        {"JPEG one wider", writeJPEG(65, 8, Bytes(65 * 8 * 3, 9)), 64, false},
        {"JPEG one higher", writeJPEG(8, 65, Bytes(8 * 65 * 3, 9)), 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OWRef<OWImage> image = OWRef<OWImage>::adopt(new OWImage);
        // The third argument caps both sides: exactly 64 decodes, one more in either direction
        // fails, and a failed image reports empty.
        EXPECT_EQ(image->initWithData(c.file.data(), c.file.size(), c.cap), c.decoded);
        EXPECT_EQ(image->empty(), !c.decoded);
        if (!c.decoded) {
            // A refusal due to the cap uses its own message, distinct from the data and size
            // errors above.
            EXPECT_NE(OWImage::lastError().find("picture larger than wanted"), std::string::npos);
        }
    }
}

}  // namespace
