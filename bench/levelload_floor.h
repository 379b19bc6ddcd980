// The level-load yardstick's way with one picture, for benchmarks that
// measure against it in the same run: decode PNG or JPEG bytes with the
// library straight into a zeroed power-of-two RGBA buffer, then one upload.
// Also its decryption (AES-256-CBC, zero IV, PKCS#7 through OpenSSL's EVP
// into a new buffer).
#pragma once

#include <GLES/gl.h>
#include <openssl/evp.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "OWTexture2D.h"

// Decodes `length` bytes at `file` and uploads them into the texture `name`.
inline bool owFloorDecodeAndUpload(const unsigned char* file, std::size_t length, GLuint name) {
    if (length == 0) return false;
    bool ok = false;
    int w = 0, h = 0;
    std::vector<unsigned char> pixels;
    if (file[0] == 0xFF) {
        tjhandle tj = tjInitDecompress();
        int sub = 0, cs = 0;
        if (tjDecompressHeader3(tj, file, static_cast<unsigned long>(length), &w, &h, &sub, &cs) == 0) {
            pixels.assign(static_cast<std::size_t>(owNextPowerOfTwo(w)) * owNextPowerOfTwo(h) * 4, 0);
            ok = tjDecompress2(tj, file, static_cast<unsigned long>(length), pixels.data(), w,
                               static_cast<int>(owNextPowerOfTwo(w) * 4), h, TJPF_RGBA, 0) == 0;
        }
        tjDestroy(tj);
    } else {
        struct Reader {
            const unsigned char* bytes;
            std::size_t length, offset;
        } reader{file, static_cast<std::size_t>(length), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        std::vector<png_bytep> rows;
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
                auto* r = static_cast<Reader*>(png_get_io_ptr(p));
                if (n > r->length - r->offset) png_error(p, "truncated");
                std::memcpy(out, r->bytes + r->offset, n);
                r->offset += n;
            });
            png_read_info(png, info);
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
            png_read_update_info(png, info);
            w = static_cast<int>(png_get_image_width(png, info));
            h = static_cast<int>(png_get_image_height(png, info));
            const std::size_t stride = owNextPowerOfTwo(w) * 4;
            pixels.assign(stride * owNextPowerOfTwo(h), 0);
            rows.resize(h);
            for (int y = 0; y < h; ++y) rows[y] = pixels.data() + y * stride;
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
            ok = true;
        }
        png_destroy_read_struct(&png, &info, nullptr);
    }
    if (!ok) return false;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(owNextPowerOfTwo(w)),
                 static_cast<GLsizei>(owNextPowerOfTwo(h)), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return true;
}

// Decrypts `in` with a 32-byte key; false on bad padding.
inline bool owFloorDecrypt(const std::vector<unsigned char>& in, const unsigned char* key32, std::vector<unsigned char>& out) {
    unsigned char iv[16] = {};
    out.resize(in.size());
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    bool ok = EVP_DecryptInit_ex(c, EVP_aes_256_cbc(), nullptr, key32, iv) == 1 &&
              EVP_DecryptUpdate(c, out.data(), &n1, in.data(), static_cast<int>(in.size())) == 1 &&
              EVP_DecryptFinal_ex(c, out.data() + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(c);
    out.resize(ok ? static_cast<std::size_t>(n1 + n2) : 0);
    return ok;
}
