/*
 * Reads and writes files and turns audio, cairo surfaces and bytes into file contents. Each
 * encoder builds its output in memory: libsndfile writes PCM through the MemFile callbacks, cairo
 * hands PNG data to pngChunk, and zlib deflates into one sized buffer. writeIfChanged then
 * compares a result with what is on disk before replacing it.
 */
#include "Output.h"

#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace dgb {

// The size is checked before reading, so a file over limit, or one whose size cannot be read,
// fails without allocating. An empty file succeeds with out emptied.
bool readFile(const std::string& path, Bytes& out, std::size_t limit) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size > limit) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.resize(static_cast<std::size_t>(size));
    if (size && !f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) return false;
    return true;
}

// A file already holding these bytes is left untouched and counts as success. Otherwise the bytes
// go to path + ".tmp" beside it, which is renamed over the target; folders that cannot be made
// show up as the open failing.
bool writeIfChanged(const std::string& path, const Bytes& bytes, bool* changed) {
    if (changed) *changed = false;
    Bytes old;
    if (readFile(path, old) && old == bytes) return true;
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) return false;
    }
    fs::rename(tmp, path, ec);
    if (ec) return false;
    if (changed) *changed = true;
    return true;
}

namespace {

// libsndfile writes through these callbacks into a growing memory block.
struct MemFile {
    Bytes data;
    // After a seek pos may lie past the end; a write there fills the gap with zeros.
    sf_count_t pos = 0;
};

sf_count_t vLength(void* u) { return static_cast<sf_count_t>(static_cast<MemFile*>(u)->data.size()); }
sf_count_t vSeek(sf_count_t off, int whence, void* u) {
    auto* m = static_cast<MemFile*>(u);
    // A seek before the start is clamped to 0.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : static_cast<sf_count_t>(m->data.size());
    m->pos = std::max<sf_count_t>(0, base + off);
    return m->pos;
}
sf_count_t vRead(void* ptr, sf_count_t count, void* u) {
    auto* m = static_cast<MemFile*>(u);
    sf_count_t avail = std::max<sf_count_t>(0, static_cast<sf_count_t>(m->data.size()) - m->pos);
    sf_count_t n = std::min(count, avail);
    if (n > 0) std::memcpy(ptr, m->data.data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t vWrite(const void* ptr, sf_count_t count, void* u) {
    auto* m = static_cast<MemFile*>(u);
    std::size_t end = static_cast<std::size_t>(m->pos + count);
    if (m->data.size() < end) m->data.resize(end, 0);
    std::memcpy(m->data.data() + m->pos, ptr, static_cast<std::size_t>(count));
    m->pos += count;
    return count;
}
sf_count_t vTell(void* u) { return static_cast<MemFile*>(u)->pos; }

}  // namespace

AudioContainer containerFor(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    // Compared without case, so "Loop.CAF" gives Caf; any other extension, or none, gives Wav.
    return ext == ".caf" ? AudioContainer::Caf : AudioContainer::Wav;
}

Bytes encodePcm16(AudioContainer c, const Buffer& interleaved, int channels, int rate) {
    if (channels < 1 || channels > 2 || interleaved.size() % channels) return {};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = (c == AudioContainer::Caf ? SF_FORMAT_CAF : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    MemFile mem;
    SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
    if (!f) return {};
    // No peak chunk, no software string: the bytes depend on the samples only.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    std::vector<short> pcm(interleaved.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        double s = std::clamp(static_cast<double>(interleaved[i]), -1.0, 1.0);
        // -1 and 1 map to -32767 and 32767.
        pcm[i] = static_cast<short>(std::lrint(s * 32767.0));
    }
    sf_count_t wrote = sf_write_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    // Closed before the bytes are taken, so libsndfile has finished the header in mem.
    sf_close(f);
    if (wrote != static_cast<sf_count_t>(pcm.size())) return {};
    return mem.data;
}

namespace {

cairo_status_t pngChunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Bytes encodePNG(cairo_surface_t* surface) {
    Bytes out;
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png_stream(surface, pngChunk, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

Bytes gzipBytes(const Bytes& in) {
    z_stream z{};
    // windowBits 15 + 16 asks zlib for a gzip wrapper; the header below is zero apart from os, so
    // it carries no name and a zero time.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    gz_header h{};
    h.os = 3;   // fixed, whatever the build machine
    deflateSetHeader(&z, &h);
    // Extra room past deflateBound lets one Z_FINISH call complete; anything but Z_STREAM_END
    // gives an empty result.
    Bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return r == Z_STREAM_END ? out : Bytes{};
}

std::string base64(const Bytes& in) {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    s.reserve((in.size() + 2) / 3 * 4);
    // Three bytes become four characters; a last group of one or two bytes is padded with "==" or
    // "=", so the length is always a multiple of 4.
    for (std::size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = in[i] << 16;
        if (i + 1 < in.size()) v |= in[i + 1] << 8;
        if (i + 2 < in.size()) v |= in[i + 2];
        s += A[(v >> 18) & 63];
        s += A[(v >> 12) & 63];
        s += i + 1 < in.size() ? A[(v >> 6) & 63] : '=';
        s += i + 2 < in.size() ? A[v & 63] : '=';
    }
    return s;
}

}  // namespace dgb
