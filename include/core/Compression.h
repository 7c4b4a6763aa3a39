#ifndef GYRANT_CORE_COMPRESSION_H
#define GYRANT_CORE_COMPRESSION_H

// Compressed files, named wherever a reader meets one instead of being read
// as the format they hide: every reader takes its files uncompressed. A
// compression is known by the name's last extension or by the stream's first
// bytes:
//
//   "x.ply.gz is compressed (gzip): decompress it first"
//
// Header only: the stand-alone programs name them the same way.

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/FileMessages.h"
#include "core/LzmaAloneProbe.h"

namespace Tessary {

// The compressions named, with the extension each is given.
struct CompressionKind {
  const char* extension;  // with its dot, compared in any case
  const char* name;
};
inline constexpr CompressionKind kCompressionKinds[] = {
    {".gz", "gzip"}, {".tgz", "gzip"}, {".bz2", "bzip2"}, {".xz", "xz"},           {".zst", "zstd"},
    {".lz4", "lz4"}, {".zip", "zip"},  {".lzma", "lzma"}, {".Z", "Unix compress"},
};

inline constexpr unsigned char kXzMagic[6] = {0xfd, '7', 'z', 'X', 'Z', 0x00};

// The compression whose magic bytes the first bytes show, or null. For the
// start of a file that can only be text or a header of its own (a mesh, an
// image header), where any of these magics settles it.
inline const char* compressionOfBytes(const unsigned char* b, std::size_t count) {
  const auto starts = [b, count](const char* magic, std::size_t length) {
    return count >= length && std::memcmp(b, magic, length) == 0;
  };
  if (starts("\x1f\x8b", 2)) return "gzip";
  if (starts("BZh", 3)) return "bzip2";
  if (count >= 6 && std::memcmp(b, kXzMagic, 6) == 0) return "xz";
  if (starts("\x28\xb5\x2f\xfd", 4)) return "zstd";
  if (starts("\x04\x22\x4d\x18", 4) || starts("\x02\x21\x4c\x18", 4)) return "lz4";
  if (starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4)) return "zip";
  if (starts("\x1f\x9d", 2)) return "Unix compress";
  if (lzmaAloneHeader(b, count)) return "lzma";
  return nullptr;
}

// The compression whose whole stream header the first bytes hold, or null.
// Stricter than compressionOfBytes, for data that may begin with any bytes
// (voxels, raw arrays): a stream is named only where the fields after its
// magic hold what every writer of the format puts there (gzip: the deflate
// method and no reserved flag; bzip2: a block size digit and the magic of a
// block or of the stream's end; xz: no reserved stream flag and a known
// check; zstd: a frame descriptor whose reserved bit is clear; lz4: frame
// version 1, no reserved bit, or a legacy frame whose first block's size
// an 8 MiB block can have; zip: a local header whose version needed is
// one byte; compress: a code width of 9 to 16 bits, no reserved bit). An
// LZMA-alone stream, which has no magic, is named only when its bytes decode
// as one (lzmaAloneStream in core/LzmaAloneProbe.h; `whole`: the bytes are
// the whole file, whose end must then be the stream's, or which is a stream
// cut short as its header or length tells).
inline const char* compressionOfStream(const unsigned char* b, std::size_t count,
                                       bool whole = false) {
  if (count >= 10 && b[0] == 0x1f && b[1] == 0x8b && b[2] == 0x08 && (b[3] & 0xe0) == 0)
    return "gzip";
  static const unsigned char kBlock[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  static const unsigned char kStreamEnd[6] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
  if (count >= 10 && std::memcmp(b, "BZh", 3) == 0 && b[3] >= '1' && b[3] <= '9' &&
      (std::memcmp(b + 4, kBlock, 6) == 0 || std::memcmp(b + 4, kStreamEnd, 6) == 0))
    return "bzip2";
  if (count >= 12 && std::memcmp(b, kXzMagic, 6) == 0 && b[6] == 0 &&
      (b[7] == 0x00 || b[7] == 0x01 || b[7] == 0x04 || b[7] == 0x0a))
    return "xz";
  if (count >= 5 && b[0] == 0x28 && b[1] == 0xb5 && b[2] == 0x2f && b[3] == 0xfd &&
      (b[4] & 0x08) == 0)
    return "zstd";
  if (count >= 7 && std::memcmp(b, "\x04\x22\x4d\x18", 4) == 0 && (b[4] >> 6) == 1 &&
      (b[4] & 0x02) == 0 && (b[5] & 0x8f) == 0 && ((b[5] >> 4) & 7) >= 4)
    return "lz4";
  // lz4's legacy frame (`lz4 -l`): its magic, then blocks each led by its
  // compressed size, at most the bound of an 8 MiB block.
  if (count >= 8 && std::memcmp(b, "\x02\x21\x4c\x18", 4) == 0) {
    const unsigned long block =
        static_cast<unsigned long>(b[4]) | static_cast<unsigned long>(b[5]) << 8 |
        static_cast<unsigned long>(b[6]) << 16 | static_cast<unsigned long>(b[7]) << 24;
    if (block >= 1 && block <= 8421504ul && (!whole || block <= count - 8)) return "lz4";
  }
  if (count >= 30 && std::memcmp(b, "PK\x03\x04", 4) == 0 && b[5] == 0 && b[4] <= 63) return "zip";
  if (count >= 3 && b[0] == 0x1f && b[1] == 0x9d && (b[2] & 0x60) == 0 && (b[2] & 0x1f) >= 9 &&
      (b[2] & 0x1f) <= 16)
    return "Unix compress";
  if (lzmaAloneStream(b, count, whole)) return "lzma";
  return nullptr;
}

// The compression a name's last extension says (".gz", ".BZ2", ".Z", ...),
// or null. The extension is looked for in the name's last component only.
inline const char* compressionOfName(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = leaf.rfind('.');
  // A leading dot marks a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0) return nullptr;
  const std::string_view extension = leaf.substr(dot);
  for (const CompressionKind& kind : kCompressionKinds) {
    const std::size_t length = std::strlen(kind.extension);
    if (extension.size() != length) continue;
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i)
      same = std::tolower(static_cast<unsigned char>(extension[i])) ==
             std::tolower(static_cast<unsigned char>(kind.extension[i]));
    if (same) return kind.name;
  }
  return nullptr;
}

// "<path> is compressed (<how>): decompress it first".
inline std::string compressedText(std::string_view path, const char* how) {
  return fileIs(path, std::string("compressed (") + how + "): decompress it first");
}

}  // namespace Tessary

#endif
