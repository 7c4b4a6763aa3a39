#ifndef GYRANT_CORE_BITMAP_H
#define GYRANT_CORE_BITMAP_H

#include <cstddef>

#include "core/Point.h"

namespace Tessary {

class Chain;

// An 8-bit grey or 24-bit colour raster held top row first. Colour pixels are
// three bytes (blue, green, red); grey pixels one byte; 255 is white.
// Reads Windows BMP files (info or core header; 1, 4, 8, 24, 32 bits;
// uncompressed, RLE8, RLE4) and writes 8-bit grey or 24-bit ones.
class BitMap {
 public:
  int m_width = 0;
  int m_height = 0;
  // Pixel-data offset field of the last file read (signed in the file).
  int m_offset = 0;
  // Owned pixels (array new); null when there are none.
  unsigned char* m_pixel = nullptr;
  // Owned auxiliary buffer; nothing fills it, the destructor frees it.
  unsigned char* m_buffer = nullptr;
  int m_compression = 0;
  // Palette of the last file read: blue, green, red, reserved.
  unsigned char m_palette[256][4] = {};
  bool m_iscolor = true;

  BitMap() = default;
  // Adopts `data` (allocated with array new) as the pixels.
  BitMap(int width, int height, unsigned char* data, bool iscolor);
  // Size and flag only; no pixels are allocated.
  BitMap(int width, int height, bool iscolor);
  virtual ~BitMap();

  BitMap(const BitMap&) = delete;
  BitMap& operator=(const BitMap&) = delete;

  // Sets the size and allocates zeroed pixels (x*y*3 bytes when `color`,
  // x*y otherwise); m_iscolor is left unchanged.
  void initialize(int x, int y, bool color);
  void initialize(bool color);
  // Gives `other` this image's size and flag and a copy of the pixels in a
  // three-byte buffer.
  void copy(BitMap& other);

  // Loads a BMP file. Never ends the run: an unreadable, unsupported or
  // inconsistent file leaves width and height -1 and no pixels.
  void read(const char* filename);
  // Writes 24-bit colour when `color`, else 8-bit grey with a grey palette.
  // False when the file cannot be written whole; it is then left as it was.
  bool write(const char* filename, bool color);

  // 0 outside the image or without pixels.
  int get_pixel(int x, int y, int channel) const;
  // Nothing outside the image or without pixels.
  void set_pixel(int x, int y, int rgb, unsigned char value);
  // Bilinear sample at (u, v) in [0, 1]^2, channel values in storage order
  // (blue, green, red); (0, 0, 0) outside that square or without pixels.
  Point interpolate(double u, double v) const;

  void COLOR_to_GRAY();
  void BW_to_GRAY();

  // Grey value (BT.601 luma, 14-bit fixed point) of n packed BGR / BGRA pixels.
  static void CvtBGRToGray(const unsigned char* src, unsigned char* dst, int n);
  static void CvtBGRAToGray(const unsigned char* src, unsigned char* dst, int n);

  // Binary-image operations on the first byte of each pixel: 0 is a contour
  // (dark) pixel, 255 background, 143 marks outside or a marked chain.
  bool classify(int x, int y, bool keepEnds) const;
  void corrosion(bool keepEnds);
  void elution(int passes);
  int in_or_out(int x, int y) const;
  void markinsideoutside();
  void markchain(Chain* chain);
  // The caller owns and deletes the returned chains.
  Chain* trace(int x, int y, unsigned char dir);
  Chain* closetrace(int x, int y, unsigned char dir);
  Chain* closetrace();

 private:
  std::size_t bytesPerPixel() const { return m_iscolor ? 3 : 1; }
  bool inside(int x, int y) const {
    return m_pixel != nullptr && x >= 0 && y >= 0 && x < m_width && y < m_height;
  }
  std::size_t pixelIndex(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
            static_cast<std::size_t>(x)) *
           bytesPerPixel();
  }
  // First byte of a pixel; pixels outside the image read as background.
  int level(int x, int y) const { return inside(x, y) ? m_pixel[pixelIndex(x, y)] : 255; }
  void setLevel(int x, int y, unsigned char value) {
    if (inside(x, y)) m_pixel[pixelIndex(x, y)] = value;
  }
  // Sets the one-pixel frame of the image to `value`.
  void setFrame(unsigned char value);
  void failRead();
  void replacePixels(unsigned char* pixels);
};

}  // namespace Tessary

#endif
