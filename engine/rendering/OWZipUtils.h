// In-memory inflation of zlib or gzip data, gzip files and the engine's OWZ
// container. Every function hands a newly allocated (malloc) buffer to the
// caller, who frees it with free().
//
// OWZ container (big-endian fields): "OWZ!" signature, 16-bit compression
// type (0 = zlib), 16-bit version (below 3), 4 reserved bytes, 32-bit
// uncompressed length, then one zlib stream from offset 16 to the end.
#pragma once

#include <cstddef>

// The most memory one piece of outside data may grow into: inflated data
// (zlib, gzip, OWZ) and decoded pictures, padding included. The game's
// largest resource is a 2048 x 2048 sheet (16 MiB as RGBA); 64 MiB leaves
// room for a 4096 x 4096 one. Buffers grow as output arrives, and anything
// that would pass this is refused before the memory is taken.
inline constexpr std::size_t kOWMaxDecodedBytes = 64u * 1024 * 1024;

// Size of the OWZ header.
inline constexpr std::size_t kOWZHeaderLength = 16;

// Inflates a zlib or gzip stream (the header is detected). The first output
// buffer is `outLengthHint` bytes and doubles while output is pending.
// Answers the inflated length, or 0 with *out NULL on failure (corrupt data,
// a stream that ends before its end marker, output past kOWMaxDecodedBytes,
// memory).
int owInflateBufferWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                            unsigned int outLengthHint);
// owInflateBufferWithHint with a first buffer of 256 KiB.
int owInflateBuffer(const unsigned char* in, unsigned int inLength, unsigned char** out);

// Reads and decompresses a gzip file. Answers the decompressed length, or -1
// with *out NULL on failure (missing file, corrupt or truncated data, output
// past kOWMaxDecodedBytes). Only gzip is read: an empty file or one that is
// not gzip is a failure, never passed through as it stands.
int owReadGzipFile(const char* path, unsigned char** out);

// Reads an OWZ file. Answers the uncompressed length, or -1 with *out NULL
// (also for a stated length past kOWMaxDecodedBytes, or one the body cannot
// hold); the buffer grows as output arrives.
int owReadOWZFile(const char* path, unsigned char** out);

// The OWZ container already in memory (`length` bytes at `data`); same answers
// as owReadOWZFile.
int owInflateOWZData(const unsigned char* data, std::size_t length, unsigned char** out);
