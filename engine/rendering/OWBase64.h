// Base64 decoding (standard alphabet, "=" padding). Bytes outside the
// alphabet (line breaks, spaces) are skipped; decoding stops at the first "=".
#pragma once

#include <cstddef>

// Decodes into `output`, which must hold at least owBase64DecodedBound(inputLength)
// bytes. Answers 0 on success, 1 on a detected error (a group of one letter
// before "="); `*outputLength` is set to the bytes written in every case.
int owDecodeBase64Into(const unsigned char* input, unsigned int inputLength, unsigned char* output,
                       unsigned int* outputLength);

// Allocates (malloc) the output and answers its length; 0 with *out NULL on
// failure. The caller frees the buffer.
int owDecodeBase64(const unsigned char* input, unsigned int inputLength, unsigned char** out);

// Upper bound of the decoded size of `inputLength` input bytes.
inline std::size_t owBase64DecodedBound(unsigned int inputLength) {
    return static_cast<std::size_t>(inputLength) / 4 * 3 + 3;
}
