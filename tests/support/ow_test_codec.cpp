/*
 * Encodes byte buffers for test fixtures. base64 packs each three input bytes into four alphabet
 * characters and pads a short final group. deflate compresses a whole buffer at level 9 in a
 * single zlib call.
 */
#include "ow_test_codec.h"

#include <zlib.h>

namespace owtest {

std::string base64(const std::vector<uint8_t>& in, std::size_t lineEvery) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= in[i + 2];
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        // When the input ends one byte into a group, both trailing characters are "=". For
        // example, a 4-byte input ends with two characters and "==".
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? k[v & 63] : '=';
        column += 4;
        // Only whole 4-character groups are counted, so lineEvery 76 breaks after 19 groups. A
        // newline also follows the last group if it fills the line.
        if (lineEvery && column >= lineEvery) {
            out += '\n';
            column = 0;
        }
    }
    return out;
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& in, int windowBits) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The buffer takes deflateBound's size plus spare bytes, so the one Z_FINISH call has room for
    // the whole stream.
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    ::deflate(&z, Z_FINISH);
    // Trims the buffer to the bytes zlib actually wrote.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace owtest
