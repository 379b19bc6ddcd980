// Decoding and uploading pictures, and inflating data.
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OWConfiguration.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWTexture2D.h"
#include "OWZipUtils.h"
#include "bench_gl.h"
#include "levelload_floor.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Side of every generated picture; one RGBA picture is 1024 * 1024 * 4 = 4194304 bytes.
constexpr int kSide = 1024;

// A picture with gradients and a little noise, so that it compresses as
// photographs and drawn art do.
Bytes picture(int channels) {
    Bytes p(static_cast<std::size_t>(kSide) * kSide * channels);
    // Fixed seed, so every run builds the same pixels and the same encoded files.
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // A 32-bit linear congruential step; its top three bits (noise >> 29, 0 to 7) are the
            // noise added to red.
            noise = noise * 1664525u + 1013904223u;
            unsigned char* px = &p[(static_cast<std::size_t>(y) * kSide + x) * channels];
            // Red rises with x and wraps mod 256: at x = 1020, x / 4 = 255, and any noise above 0
            // wraps it past 255.
            px[0] = static_cast<unsigned char>(x / 4 + (noise >> 29));
            px[1] = static_cast<unsigned char>(y / 4);
            px[2] = static_cast<unsigned char>((x + y) / 8);
            // Alpha is opaque on the left half; on the right it runs from 0 at the top to 255 at
            // the bottom, so the RGBA4444 and alpha paths see real transparency.
            if (channels == 4) px[3] = static_cast<unsigned char>(x < 512 ? 255 : y / 4);
        }
    return p;
}

Bytes makePNG() {
    Bytes rgba = picture(4), out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps here and aborts, since no benchmark can run without the encoded
    // picture.
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            // The write callback appends each chunk libpng hands over to the Bytes vector given as
            // the io pointer.
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows go out one at a time, each starting kSide * 4 bytes after the last.
    for (int y = 0; y < kSide; ++y) png_write_row(png, &rgba[static_cast<std::size_t>(y) * kSide * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes makeJPEG() {
    Bytes rgb = picture(3);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // 4:2:0 chroma subsampling at quality 85; TurboJPEG allocates `jpeg`, which is copied out and
    // released with tjFree.
    tjCompress2(tj, rgb.data(), kSide, kSide * 3, kSide, TJPF_RGB, &jpeg, &size, TJSAMP_420, 85, 0);
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

// Each picture is encoded once, on first use, and shared by every benchmark; the call is an
// argument evaluated before the timed loop, so encoding is never timed.
const Bytes& png() {
    static const Bytes b = makePNG();
    return b;
}
const Bytes& jpeg() {
    static const Bytes b = makeJPEG();
    return b;
}

using owbench::gl;


void decode(benchmark::State& state, const Bytes& file) {
    OWAutoreleasePool pool;
    for (auto _ : state) {
        OWImage* image = new OWImage;
        if (!image->initWithData(file.data(), file.size())) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image->pixels());
        image->release();
    }
    // Bytes are counted as decoded RGBA (4 per pixel) for both PNG and JPEG, so the two rates
    // compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void decodeAndUpload(benchmark::State& state, const Bytes& file, OWTexture2DPixelFormat format) {
    if (!gl().context) {
        state.SkipWithError("no GL context");
        return;
    }
    OWAutoreleasePool pool;
    OWConfiguration::sharedConfiguration();
    // Set before the loop so every upload uses `format`; it is reset to RGBA8888 after the loop so
    // benchmarks run later start from the default.
    OWTexture2D::setDefaultAlphaPixelFormat(format);
    for (auto _ : state) {
        OWImage* image = new OWImage;
        image->initWithData(file.data(), file.size());
        OWTexture2D* texture = new OWTexture2D;
        if (!texture->initWithImage(image)) state.SkipWithError("upload failed");
        // Waits for the upload to finish, so the time includes the GL work and not just its
        // queuing.
        glFinish();
        texture->release();
        image->release();
    }
    OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA8888);
}

void BM_DecodePNG1024(benchmark::State& state) { decode(state, png()); }
void BM_DecodeJPEG1024(benchmark::State& state) { decode(state, jpeg()); }
void BM_DecodeUploadPNG1024_RGBA8888(benchmark::State& state) { decodeAndUpload(state, png(), kOWPixelFormatRGBA8888); }
void BM_DecodeUploadPNG1024_RGBA4444(benchmark::State& state) { decodeAndUpload(state, png(), kOWPixelFormatRGBA4444); }
void BM_DecodeUploadJPEG1024(benchmark::State& state) { decodeAndUpload(state, jpeg(), kOWPixelFormatRGBA8888); }

// The yardstick's way with one picture: read the file, decode it with the
// library straight into a zeroed power-of-two buffer, one upload.
bool floorLoad(const std::string& path, GLuint name) {
    unsigned char* file = nullptr;
    const int length = owReadWholeFile(path.c_str(), &file);
    // A read of 0 or fewer bytes counts as failure without decoding; the buffer is freed either
    // way.
    const bool ok = length > 0 && owFloorDecodeAndUpload(file, static_cast<std::size_t>(length), name);
    std::free(file);
    return ok;
}

// A pair of level pictures read from files, decoded and uploaded, as a level
// loads them (without the decryption, which belongs to the game). The folder
// comes from OW_PICTURE_PAIR_DIR and holds pic0/pic1 in .png and .jpg. Each
// iteration also loads the pair the yardstick's way, right after, so drift on
// a busy machine hits both alike: "floor_ms" is that time and "vs_floor" the
// ratio of the engine's time to it.
void pairFromFiles(benchmark::State& state, const char* extension) {
    const char* dir = std::getenv("OW_PICTURE_PAIR_DIR");
    if (!dir) {
        state.SkipWithError("set OW_PICTURE_PAIR_DIR to a folder with pic0/pic1 pictures");
        return;
    }
    if (!gl().context) {
        state.SkipWithError("no GL context");
        return;
    }
    OWAutoreleasePool pool;
    OWConfiguration::sharedConfiguration();
    const std::string paths[2] = {std::string(dir) + "/pic0." + extension, std::string(dir) + "/pic1." + extension};
    using Clock = std::chrono::steady_clock;
    // Running sums in seconds over all iterations, used only for the counters after the loop.
    double engine = 0, floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const auto& path : paths) {
            OWImage* image = new OWImage;
            OWTexture2D* texture = new OWTexture2D;
            if (!image->initWithContentsOfFile(path) || !texture->initWithImage(image)) state.SkipWithError("load failed");
            glFinish();
            texture->release();
            image->release();
        }
        auto middle = Clock::now();
        // Names are generated and deleted inside the timed floor span, so both sides pay for
        // creating and dropping their textures.
        GLuint names[2];
        glGenTextures(2, names);
        for (int i = 0; i < 2; ++i)
            if (!floorLoad(paths[i], names[i])) state.SkipWithError("floor load failed");
        glFinish();
        glDeleteTextures(2, names);
        auto end = Clock::now();
        const double ours = std::chrono::duration<double>(middle - start).count();
        engine += ours;
        floor += std::chrono::duration<double>(end - middle).count();
        // Only the engine's span becomes the iteration time; the floor span is reported through
        // the counters.
        state.SetIterationTime(ours);
    }
    // Mean floor time per iteration in ms; example: 0.5 s over 25 iterations gives 20.
    state.counters["floor_ms"] = benchmark::Counter(floor * 1e3 / static_cast<double>(state.iterations()));
    // Example: engine 0.75 s and floor 0.5 s over the run give 1.5; 0 when no floor time was
    // measured.
    state.counters["vs_floor"] = floor > 0 ? engine / floor : 0;
}
void BM_PicturePairPNG(benchmark::State& state) { pairFromFiles(state, "png"); }
void BM_PicturePairJPEG(benchmark::State& state) { pairFromFiles(state, "jpg"); }

void BM_Repack1024(benchmark::State& state) {
    Bytes rgba = picture(4);
    // One 16-bit output pixel per input pixel, as the three formats registered for this benchmark
    // pack.
    std::vector<uint16_t> out(static_cast<std::size_t>(kSide) * kSide);
    for (auto _ : state) {
        // range(0) carries the target format from the Arg list at registration.
        owRepackRGBA8888(rgba.data(), out.size(), static_cast<OWTexture2DPixelFormat>(state.range(0)), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
}

// 8 MiB of tile-map-like data, inflated with the default first buffer (five
// doublings) and with the exact size as the hint.
void BM_Inflate8MiB(benchmark::State& state) {
    // 8 << 20 = 8388608 bytes.
    const std::size_t n = 8u << 20;
    Bytes data(n);
    uint32_t x = 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // Values step every 4 bytes through 0 to 96; about one byte in 16 (top four bits of x all
        // zero) gets 0 to 15 added, so the data compresses well but not trivially.
        data[i] = static_cast<unsigned char>((i / 4) % 97 + ((x >> 28) == 0 ? (x >> 20) & 15 : 0));
    }
    // compressBound is the worst-case output size; the stream is shrunk to the real size after
    // compressing at level 6.
    uLongf size = compressBound(n);
    Bytes stream(size);
    compress2(stream.data(), &size, data.data(), n, 6);
    stream.resize(size);
    // Arg 1 hints the exact 8 MiB; Arg 0 starts at 256 KiB, which takes five doublings (512 KiB,
    // 1, 2, 4, 8 MiB) to fit.
    const unsigned hint = state.range(0) ? static_cast<unsigned>(n) : 256u * 1024u;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int length = owInflateBufferWithHint(stream.data(), static_cast<unsigned>(stream.size()), &out, hint);
        // Anything but the full original length marks the run as failed.
        if (length != static_cast<int>(n)) state.SkipWithError("inflate failed");
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    state.counters["compressed_bytes"] = static_cast<double>(stream.size());
}

}  // namespace

BENCHMARK(BM_DecodePNG1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUploadPNG1024_RGBA8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUploadPNG1024_RGBA4444)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUploadJPEG1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repack1024)->Arg(kOWPixelFormatRGB565)->Arg(kOWPixelFormatRGBA4444)->Arg(kOWPixelFormatRGB5A1)
    ->Unit(benchmark::kMicrosecond);
// Manual time makes the reported time the engine's span alone, as set by SetIterationTime.
BENCHMARK(BM_PicturePairPNG)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturePairJPEG)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate8MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Headless by default: no display, software GL.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on any argument the library did not recognise.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Called once before any benchmark, so whatever gl() does on its first call is never timed.
    gl();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
