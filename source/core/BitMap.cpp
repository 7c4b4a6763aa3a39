/*
 * Holds an image of one byte (grey) or three bytes (blue, green, red) per pixel, top row first,
 * and reads, writes, samples and converts it. read loads the whole BMP file, checks header,
 * palette, offset and size in that order, and only then allocates pixels; a failure goes through
 * failRead, which leaves no pixels and sizes of -1. m_iscolor decides how m_pixel is indexed, so
 * the buffer must be large enough for the flag. write converts into a separate buffer if the other
 * depth is asked for and leaves the image as it was.
 */
#include "core/BitMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/Contract.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "core/WholeFile.h"

namespace Tessary {

namespace {

constexpr std::size_t kStreamBuffer = 64 * 1024;
// Decoded images above 1 GiB are refused (pixel positions are computed from
// int coordinates too).
constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 30;
// A run-length image may decode to at most this many pixels per byte of its
// pixel data (a run code gives 255 from two bytes), or to kSmallRlePixels
// whatever its size: end-of-line and end-of-image codes fill any amount, and
// a tiny file declaring a huge image would otherwise take gigabytes.
constexpr std::uint64_t kRlePixelsPerByte = 128;
constexpr std::uint64_t kSmallRlePixels = std::uint64_t{1} << 24;

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Bytes ff ff ff ff give -1; read relies on this to refuse negative sizes and offsets.
std::int32_t le32s(const unsigned char* p) { return static_cast<std::int32_t>(le32(p)); }

void put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Weights in 1/16384: they add up to 16384, and 8192 rounds to nearest, so equal channels come
// back unchanged, 255 giving 255. The shift by 14 does the division.
unsigned char luma(unsigned b, unsigned g, unsigned r) {
  return static_cast<unsigned char>((1868 * b + 9617 * g + 4899 * r + 8192) >> 14);
}

bool supportedDepth(unsigned bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32;
}

// Writes palette or grey-table colours into the pixel buffer by decode order:
// position k counts from column 0 of the bottom row, row by row upwards.
class IndexWriter {
 public:
  IndexWriter(unsigned char* pixels, int width, int height, bool color,
              const unsigned char (*palette)[4], const unsigned char* grey)
      : pixels_(pixels),
        width_(width),
        height_(height),
        color_(color),
        palette_(palette),
        grey_(grey) {}

  std::uint64_t total() const {
    return static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
  }

  // Writes the colour of `index` into the pixel starting at `p`.
  void write(unsigned char* p, unsigned index) const {
    if (color_) {
      p[0] = palette_[index][0];
      p[1] = palette_[index][1];
      p[2] = palette_[index][2];
    } else {
      p[0] = grey_[index];
    }
  }

  // Width 10, height 4, k = 12: row 4 - 1 - 1 = 2 from the top, column 2, so pixel 22. k must stay
  // below total(), or the unsigned row wraps round.
  void put(std::uint64_t k, unsigned index) {
    const std::uint64_t row = height_ - 1 - k / width_;
    write(pixels_ + (row * width_ + k % width_) * (color_ ? 3 : 1), index);
  }

  void fill(std::uint64_t from, std::uint64_t to, unsigned index) {
    for (std::uint64_t k = from; k < to; ++k) put(k, index);
  }

 private:
  unsigned char* pixels_;
  std::uint64_t width_;
  std::uint64_t height_;
  bool color_;
  const unsigned char (*palette_)[4];
  const unsigned char* grey_;
};

// RLE8 (nibbles == false) or RLE4 (nibbles == true) stream starting at `pos`.
// Any run, delta or literal that would leave its row, the image or the file
// ends decoding; pixels not reached keep their value.
void decodeRle(const std::vector<unsigned char>& file, std::size_t pos, IndexWriter& out,
               std::uint64_t width, bool nibbles) {
  const std::size_t size = file.size();
  const std::uint64_t total = out.total();
  std::uint64_t row = 0;  // counted from the bottom
  std::uint64_t col = 0;  // may equal width after a run that ends a row
  bool rowEndedByRun = false;
  while (row * width < total) {
    // pos starts within the file and its advances are checked or capped, so this unsigned
    // difference cannot wrap.
    if (size - pos < 2) return;
    unsigned n = file[pos];
    unsigned c = file[pos + 1];
    pos += 2;
    std::uint64_t here = row * width + col;
    if (n > 0) {
      if (col + n > width) return;
      for (unsigned i = 0; i < n; ++i) {
        // Four-bit runs alternate two colours, high half first: n = 3 with c = 0x1a gives 1, 10,
        // 1.
        unsigned index = nibbles ? ((i & 1) ? (c & 15) : (c >> 4)) : c;
        out.put(here + i, index);
      }
      col += n;
      rowEndedByRun = false;
      // A full 8-bit row moves on at once. rowEndedByRun then makes a following end-of-line code
      // do nothing, where it would otherwise blank the next row.
      if (!nibbles && col == width) {
        ++row;
        col = 0;
        rowEndedByRun = true;
      }
    } else if (c == 0) {
      if (!(rowEndedByRun && col == 0)) {
        out.fill(here, (row + 1) * width, 0);
        ++row;
        col = 0;
      }
      rowEndedByRun = false;
    } else if (c == 1) {
      out.fill(here, total, 0);
      return;
    } else if (c == 2) {
      if (size - pos < 2) return;
      std::uint64_t dx = file[pos];
      std::uint64_t dy = file[pos + 1];
      pos += 2;
      // Moves dx pixels right and dy rows up. With width 10, here 12, dx 3 and dy 2 the target is
      // 35, row 3 and column 5, and the pixels passed over get index 0. A target equal to total
      // ends the loop.
      std::uint64_t target = here + dx + dy * width;
      if (target > total) return;
      out.fill(here, target, 0);
      row = target / width;
      col = target % width;
      rowEndedByRun = false;
    } else {
      if (col + c > width) return;
      // Literals are padded to an even number of bytes. Five 8-bit pixels take 5 bytes and step 6;
      // five 4-bit pixels take 3 and step 4.
      std::size_t dataBytes = nibbles ? (c + 1) / 2 : c;
      std::size_t stepBytes = nibbles ? (((c + 1) / 2 + 1) & ~1u) : (c + (c & 1));
      if (size - pos < dataBytes) return;
      for (unsigned i = 0; i < c; ++i) {
        unsigned index = nibbles ? ((i & 1) ? (file[pos + i / 2] & 15) : (file[pos + i / 2] >> 4))
                                 : file[pos + i];
        out.put(here + i, index);
      }
      // The padding byte may be missing at the end of the file, so the step is capped.
      pos += std::min(stepBytes, size - pos);
      col += c;
      rowEndedByRun = false;
    }
  }
}

}  // namespace

// Takes ownership: data must come from new[], as the destructor frees it with delete[].
BitMap::BitMap(int width, int height, unsigned char* data, bool iscolor)
    : m_width(width), m_height(height), m_pixel(data), m_iscolor(iscolor) {}

BitMap::BitMap(int width, int height, bool iscolor)
    : m_width(width), m_height(height), m_iscolor(iscolor) {}

BitMap::~BitMap() {
  delete[] m_pixel;
  delete[] m_buffer;
}

void BitMap::replacePixels(unsigned char* pixels) {
  delete[] m_pixel;
  m_pixel = pixels;
}

// Callers that need the offset afterwards save it first, since it is reset here too.
void BitMap::failRead() {
  m_width = -1;
  m_height = -1;
  m_offset = -1;
  replacePixels(nullptr);
}

// Allocates zeroed pixels and drops the old ones; x and y must be positive. color can enlarge the
// buffer but does not change m_iscolor.
void BitMap::initialize(int x, int y, bool color) {
  GYRANT_CHECK(x > 0 && y > 0);
  m_width = x;
  m_height = y;
  // The flag is kept, so the buffer must also be large enough for it.
  std::size_t bytes = (color || m_iscolor) ? 3 : 1;
  replacePixels(new unsigned char[static_cast<std::size_t>(x) * y * bytes]());
}

void BitMap::initialize(bool color) {
  if (m_width > 0 && m_height > 0) initialize(m_width, m_height, color);
}

// Copies this image into other, not the reverse. other gets three bytes per pixel even for a grey
// image, whose pixels then fill the first third.
void BitMap::copy(BitMap& other) {
  if (&other == this) return;
  other.m_width = m_width;
  other.m_height = m_height;
  other.m_iscolor = m_iscolor;
  if (m_width > 0 && m_height > 0) {
    other.initialize(m_width, m_height, true);
    if (m_pixel)
      std::memcpy(other.m_pixel, m_pixel,
                  static_cast<std::size_t>(m_width) * m_height * bytesPerPixel());
  }
}

void BitMap::read(const char* filename) {
  m_iscolor = false;
  std::vector<unsigned char> file;
  // 18 bytes reach the end of the header size field at offset 14, which decides how much more is
  // needed: 14 + 12 = 26 or 14 + 40 = 54.
  if (!readWholeFile(filename, file) || file.size() < 18) {
    failRead();
    return;
  }
  const unsigned char* h = file.data();
  const std::uint32_t headerSize = le32(h + 14);
  const std::size_t headerBytes = headerSize == 12 ? 26 : 54;
  if (file.size() < headerBytes || h[0] != 'B' || h[1] != 'M' || le16(h + 6) != 0 ||
      le16(h + 8) != 0) {
    failRead();
    return;
  }
  m_offset = le32s(h + 10);

  int width = 0;
  int height = 0;
  unsigned bpp = 0;
  std::size_t dataStart = 0;
  if (headerSize >= 40) {
    width = le32s(h + 18);
    height = le32s(h + 22);
    bpp = le16(h + 28);
    const std::uint32_t compression = le32(h + 30);
    const std::uint32_t colours = le32(h + 46);
    m_width = width;
    m_height = height;
    m_compression = static_cast<int>(compression);
    // Bit fields (3) only in the layout of plain 32-bit pixels (blue, green,
    // red bytes), as V4 and V5 headers often state it.
    const bool plainFields = compression == 3 && bpp == 32 && file.size() >= 14u + 52u &&
                             le32(h + 54) == 0x00FF0000u && le32(h + 58) == 0x0000FF00u &&
                             le32(h + 62) == 0x000000FFu;
    const bool compressionOk = compression == 0 || (compression == 1 && bpp == 8) ||
                               (compression == 2 && bpp == 4) || plainFields;
    // Heights below 1 are refused, and with them images stored top row first, which BMP marks with
    // a negative height.
    if (width < 1 || height < 1 || !supportedDepth(bpp) || !compressionOk) {
      failRead();
      return;
    }
    if (plainFields) m_compression = 0;
    m_iscolor = true;
    // The palette follows the info header, whatever its version and size.
    if (file.size() - 14 < headerSize) {
      failRead();
      return;
    }
    dataStart = 14u + headerSize;
    if (bpp <= 8) {
      const std::uint32_t slots = 1u << bpp;
      const std::uint32_t entries = colours ? colours : slots;
      if (entries > slots || entries > 256 || file.size() - dataStart < 4u * entries) {
        failRead();
        return;
      }
      // Entries the file leaves out become black, so an index beyond the stored ones still reads a
      // defined colour.
      std::memset(m_palette, 0, sizeof m_palette);
      std::memcpy(m_palette, h + dataStart, 4u * entries);
      dataStart += 4u * entries;
      // A palette whose entries have equal channels makes the image grey, one byte per pixel; the
      // zeroed slots count as grey.
      bool grey = true;
      for (std::uint32_t i = 0; i < slots; ++i)
        grey = grey && m_palette[i][0] == m_palette[i][1] && m_palette[i][1] == m_palette[i][2];
      m_iscolor = !grey;
    }
  } else if (headerSize == 12) {
    width = static_cast<int>(le16(h + 18));
    height = static_cast<int>(le16(h + 20));
    bpp = le16(h + 24);
    m_width = width;
    m_height = height;
    m_compression = 0;
    if (width == 0 || height == 0 || !supportedDepth(bpp)) {
      failRead();
      return;
    }
    // This short header holds 16-bit sizes and no compression field, and its palette has 3-byte
    // entries: 8 bits take 768 bytes after the first 26.
    dataStart = 26;
    if (bpp <= 8) {
      const std::uint32_t entries = 1u << bpp;
      if (file.size() - dataStart < 3u * entries) {
        failRead();
        return;
      }
      std::memset(m_palette, 0, sizeof m_palette);
      for (std::uint32_t i = 0; i < entries; ++i)
        std::memcpy(m_palette[i], h + dataStart + 3 * i, 3);
      dataStart += 3u * entries;
    } else {
      m_iscolor = true;
    }
  } else {
    // Unsupported header: the offset is kept, nothing else is usable.
    const int offset = m_offset;
    failRead();
    m_offset = offset;
    return;
  }
  if (m_offset < 0) {
    const int offset = m_offset;
    failRead();
    m_offset = offset;
    return;
  }
  // Pixels start where the header says: writers may leave a gap after the
  // palette. An offset inside the headers or past the end is damage.
  if (static_cast<std::uint64_t>(m_offset) < dataStart ||
      static_cast<std::uint64_t>(m_offset) > file.size()) {
    tellInputProblem("%s: the pixel data offset %d lies outside the file's pixel data\n", filename,
                     m_offset);
    const int offset = m_offset;
    failRead();
    m_offset = offset;
    return;
  }
  dataStart = static_cast<std::size_t>(m_offset);

  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t hgt = static_cast<std::uint64_t>(height);
  // With sizes below 2^31 the product stays under 3 * 2^62, so it cannot overflow 64 bits before
  // the limit is tested.
  const std::uint64_t pixelBytes = w * hgt * (m_iscolor ? 3 : 1);
  const bool compressed = m_compression != 0;
  // 100,000 bytes of pixel data allow 12,800,000 pixels, less than the floor of 16,777,216, which
  // then applies; 200,000 bytes allow 25,600,000.
  const std::uint64_t encodable =
      std::max<std::uint64_t>(kSmallRlePixels, kRlePixelsPerByte * (file.size() - dataStart));
  if (pixelBytes > kMaxPixelBytes || (compressed && w * hgt > encodable)) {
    tellInputProblem(
        "%s: the image declares %d x %d pixels, more than its %zu bytes can hold or "
        "than the limit of %llu bytes decoded\n",
        filename, width, height, file.size(), static_cast<unsigned long long>(kMaxPixelBytes));
    failRead();
    return;
  }
  const std::uint64_t rowBytes = (w * bpp + 7) / 8;
  const std::uint64_t paddedRow = (rowBytes + 3) & ~std::uint64_t{3};
  // The last row may lack its padding. Compressed data has no fixed size, so decodeRle checks its
  // own bounds.
  if (!compressed && file.size() - dataStart < paddedRow * (hgt - 1) + rowBytes) {
    failRead();
    return;
  }

  // Zeroed, as run-length decoding may stop early and leave pixels unwritten. A failed allocation
  // ends as a failed read instead of an exception.
  unsigned char* pixels = new (std::nothrow) unsigned char[pixelBytes]();
  if (!pixels) {
    failRead();
    return;
  }
  replacePixels(pixels);
  unsigned char grey[256] = {};
  if (!m_iscolor && bpp <= 8)
    for (unsigned i = 0; i < (1u << bpp); ++i)
      grey[i] = luma(m_palette[i][0], m_palette[i][1], m_palette[i][2]);
  IndexWriter writer(m_pixel, width, height, m_iscolor, m_palette, grey);

  if (compressed) {
    decodeRle(file, dataStart, writer, w, m_compression == 2);
    return;
  }
  const std::size_t s = bytesPerPixel();
  for (std::uint64_t r = 0; r < hgt; ++r) {
    // File rows run bottom up, so file row r becomes row hgt - 1 - r.
    const unsigned char* src = file.data() + dataStart + r * paddedRow;
    unsigned char* dst = m_pixel + (hgt - 1 - r) * w * s;
    for (std::uint64_t x = 0; x < w; ++x) {
      switch (bpp) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted by 7 - 2 = 5.
        case 1: writer.write(dst + x * s, (src[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: writer.write(dst + x * s, (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4)); break;
        case 8: writer.write(dst + x * s, src[x]); break;
        case 24: std::memcpy(dst + x * 3, src + x * 3, 3); break;
        default:  // 32
          std::memcpy(dst + x * 3, src + x * 4, 3);
          break;
      }
    }
  }
}

// Writes 24-bit pixels with color, otherwise 8-bit ones with a grey palette. An image without
// pixels or size fails the check before the file is opened. Returns false if the file cannot be
// opened or committed.
bool BitMap::write(const char* filename, bool color) {
  const int width = m_width;
  const int height = m_height;
  const unsigned char* data = m_pixel;
  std::unique_ptr<unsigned char[]> converted;
  if (color != m_iscolor && data && width > 0 && height > 0) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    if (color) {
      converted.reset(new unsigned char[n * 3]);
      for (std::size_t i = 0; i < n; ++i)
        converted[3 * i] = converted[3 * i + 1] = converted[3 * i + 2] = m_pixel[i];
    } else {
      converted.reset(new unsigned char[n]);
      // A plain mean, unlike the weighted luma: blue 10, green 20, red 60 give 30 here and 31
      // there.
      for (std::size_t i = 0; i < n; ++i)
        converted[i] = static_cast<unsigned char>(
            (m_pixel[3 * i] + m_pixel[3 * i + 1] + m_pixel[3 * i + 2]) / 3);
    }
    data = converted.get();
  }
  GYRANT_CHECK(data && width > 0 && height > 0);
  OutputFile output;
  if (!output.open(filename, "wb")) return false;
  std::FILE* f = output.get();
  std::setvbuf(f, nullptr, _IOFBF, kStreamBuffer);

  const std::size_t s = color ? 3 : 1;
  const std::size_t rowSize = static_cast<std::size_t>(width) * s;
  const std::size_t padded = (rowSize + 3) & ~std::size_t{3};
  // 54 is 14 + 40 header bytes; the 8-bit form adds 256 palette entries of 4 bytes, 54 + 1024 =
  // 1078.
  const std::uint32_t dataOffset = color ? 54 : 1078;
  unsigned char header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, static_cast<std::uint32_t>(padded * height + dataOffset));
  put32(header + 10, dataOffset);
  put32(header + 14, 40);
  put32(header + 18, static_cast<std::uint32_t>(width));
  put32(header + 22, static_cast<std::uint32_t>(height));
  put16(header + 26, 1);
  put16(header + 28, color ? 24 : 8);
  std::fwrite(header, 1, sizeof header, f);
  if (!color) {
    unsigned char palette[1024];
    for (int i = 0; i < 256; ++i) {
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);
      palette[4 * i + 3] = 0;
    }
    std::fwrite(palette, 1, sizeof palette, f);
  }
  const unsigned char zeros[3] = {0, 0, 0};
  for (int y = height - 1; y >= 0; --y) {
    std::fwrite(data + static_cast<std::size_t>(y) * rowSize, 1, rowSize, f);
    std::fwrite(zeros, 1, padded - rowSize, f);
  }
  return output.commit();
}

int BitMap::get_pixel(int x, int y, int channel) const {
  if (!inside(x, y)) return 0;
  if (m_iscolor && channel >= 0 && channel < 3) return m_pixel[pixelIndex(x, y) + channel];
  return m_pixel[static_cast<std::size_t>(y) * m_width + x];
}

void BitMap::set_pixel(int x, int y, int rgb, unsigned char value) {
  if (!inside(x, y)) return;
  if (m_iscolor) {
    GYRANT_CHECK(rgb >= 0 && rgb < 3);
    m_pixel[pixelIndex(x, y) + rgb] = value;
  } else {
    m_pixel[pixelIndex(x, y)] = value;
  }
}

// Blends the four pixels around the point at u, v in 0..1, where 0 and 1 are the first and last
// pixel of an axis. Values outside, or NaN, give black.
Point BitMap::interpolate(double u, double v) const {
  double c[3] = {0.0, 0.0, 0.0};
  if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0) || !m_pixel || m_width < 1 || m_height < 1)
    return Point(c[0], c[1], c[2]);
  const double x = u * (m_width - 1);
  const double y = v * (m_height - 1);
  const int x0 = static_cast<int>(std::floor(x));
  const int x1 = static_cast<int>(std::ceil(x));
  const int y0 = static_cast<int>(std::floor(y));
  const int y1 = static_cast<int>(std::ceil(y));
  const double fx = x - x0;
  double gx = x1 - x;
  // On a whole coordinate floor and ceil agree and both weights are 0, so the pixel is given full
  // weight. Otherwise they add up to 1: width 5 and u = 0.3 give x = 1.2, weights 0.8 for pixel 1
  // and 0.2 for pixel 2.
  if (fx == 0.0 && gx == 0.0) gx = 1.0;
  const double fy = y - y0;
  double gy = y1 - y;
  if (fy == 0.0 && gy == 0.0) gy = 1.0;
  for (int k = 0; k < 3; ++k) {
    auto sample = [&](int px, int py) -> double {
      if (!inside(px, py)) return 0.0;
      return m_pixel[pixelIndex(px, py) + (m_iscolor ? k : 0)];
    };
    c[k] = (gx * sample(x0, y0) + fx * sample(x1, y0)) * gy +
           (gx * sample(x0, y1) + fx * sample(x1, y1)) * fy;
  }
  return Point(c[0], c[1], c[2]);
}

// The channels are set to their mean, but the image keeps three bytes per pixel and m_iscolor.
void BitMap::COLOR_to_GRAY() {
  if (!m_iscolor || !m_pixel || m_width < 1 || m_height < 1) return;
  const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char* p = m_pixel + 3 * i;
    p[0] = p[1] = p[2] = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
  }
}

// Widens to three bytes per pixel by repeating the first channel. The old buffer is read to the
// end before replacePixels frees it, and the flag is set to match the new layout.
void BitMap::BW_to_GRAY() {
  if (m_width < 1 || m_height < 1 || !m_pixel) return;
  const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
  const std::size_t s = bytesPerPixel();
  unsigned char* pixels = new unsigned char[n * 3];
  for (std::size_t i = 0; i < n; ++i)
    pixels[3 * i] = pixels[3 * i + 1] = pixels[3 * i + 2] = m_pixel[i * s];
  replacePixels(pixels);
  m_iscolor = true;
}

void BitMap::CvtBGRToGray(const unsigned char* src, unsigned char* dst, int n) {
  for (int i = 0; i < n; ++i, src += 3) dst[i] = luma(src[0], src[1], src[2]);
}

// The fourth byte of each source pixel is skipped; src must hold 4 * n bytes and dst n.
void BitMap::CvtBGRAToGray(const unsigned char* src, unsigned char* dst, int n) {
  for (int i = 0; i < n; ++i, src += 4) dst[i] = luma(src[0], src[1], src[2]);
}

}  // namespace Tessary
