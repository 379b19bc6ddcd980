/*
 * Decodes standard base64 by folding six-bit letter values into an accumulator and writing three
 * bytes for every four letters. A partial group at the end is written only when an "=" ends it. A
 * table built on first use maps each byte to its letter value. The allocating entry point wraps
 * the in-place decoder and frees the buffer when an error is reported.
 */
#include "OWBase64.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indexed by raw byte value; bytes outside the alphabet keep isLetter false, and the decoder skips
// them.
struct Tables {
    bool isLetter[256] = {};
    unsigned char value[256] = {};
    Tables() {
        for (unsigned i = 0; i < 64; ++i) {
            auto c = static_cast<unsigned char>(kAlphabet[i]);
            isLetter[c] = true;
            value[c] = static_cast<unsigned char>(i);
        }
    }
};

// Built once on first use; a function-local static is initialised thread-safely in C++11 and
// later.
const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

int owDecodeBase64Into(const unsigned char* input, unsigned int inputLength, unsigned char* output,
                       unsigned int* outputLength) {
    const Tables& t = tables();
    unsigned int written = 0;
    unsigned long accumulator = 0;
    int pending = 0;
    bool sawPad = false;
    for (unsigned int i = 0; i < inputLength; ++i) {
        unsigned char c = input[i];
        if (c == '=') {
            sawPad = true;
            break;
        }
        if (!t.isLetter[c]) continue;
        accumulator |= t.value[c];
        // The fourth letter is not shifted, so the accumulator then holds exactly 24 bits, with
        // letters a, b, c and d at bits 18, 12, 6 and 0.
        if (++pending == 4) {
            output[written++] = static_cast<unsigned char>(accumulator >> 16);
            output[written++] = static_cast<unsigned char>(accumulator >> 8);
            output[written++] = static_cast<unsigned char>(accumulator);
            accumulator = 0;
            pending = 0;
        } else {
            accumulator <<= 6;
        }
    }
    int result = 0;
    if (sawPad) {
        switch (pending) {
        case 3:  // three letters shifted by 18 bits in all: 16 data bits
            output[written++] = static_cast<unsigned char>(accumulator >> 16);
            output[written++] = static_cast<unsigned char>(accumulator >> 8);
            break;
        case 2:
            // Two letters plus the shift after the second leave 12 data bits at bits 6 to 17, so
            // the one whole byte is bits 10 to 17.
            output[written++] = static_cast<unsigned char>(accumulator >> 10);
            break;
        case 1:
            std::fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing\n");
            result = 1;
            break;
        default:
            break;
        }
    }
    // Input that ends inside a group without "=" drops that group.
    *outputLength = written;
    return result;
}

int owDecodeBase64(const unsigned char* input, unsigned int inputLength, unsigned char** out) {
    if (!out) return 0;
    *out = static_cast<unsigned char*>(std::malloc(owBase64DecodedBound(inputLength)));
    if (!*out) return 0;
    unsigned int length = 0;
    if (owDecodeBase64Into(input, inputLength, *out, &length) != 0) {
        std::printf("Base64Utils: error decoding\n");
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    if (length > 0x7fffffffu) {  // not representable in the answer
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return static_cast<int>(length);
}
