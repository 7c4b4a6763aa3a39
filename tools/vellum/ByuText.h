#pragma once

#include <string>
#include <vector>

// Reading of a BYU surface of triangles from its text (of one part or more:
// the polygons of every part follow the vertices as one list). The whole file is read
// first so that nothing is written when the file turns out short, and so that a
// surface can be written back over its own file.
//
// Every read checks what the file really holds: the counts of the header only
// bound the loops, they never size a buffer before the data are there.
class ByuScanner {
 public:
  // Reads the whole file; false when it cannot be opened or read, and then
  // loadError() is the system's reason (an errno value).
  bool load(const char* path);
  int loadError() const { return loadError_; }
  // The first bytes of the file loaded (at most 512), as read.
  const unsigned char* head() const { return reinterpret_cast<const unsigned char*>(text_.data()); }
  std::size_t headSize() const { return text_.size() < 512 ? text_.size() : 512; }

  // The header: four integers (parts, vertices, polygons, edges), then the
  // part table. One part's line is skipped to its end whatever its length;
  // the table of two or more parts (a first and a last polygon number per
  // part, on as many lines as its writer used) is read whole, then the rest
  // of its last line skipped. Returns an empty string, or the message to
  // print.
  std::string readHeader(int& parts, int& vertices, int& polygons, int& edges);

  // The part table read by readHeader when the header declares two or more
  // parts: first and last polygon number of each part, in order; empty for
  // one part.
  const std::vector<int>& partTable() const { return partTable_; }

  // One vertex: three reals. False when the file holds no further vertex.
  bool readVertex(double& x, double& y, double& z);

  // One triangle as written: three vertex numbers counted from 1, the last one
  // negative. Returns an empty string, or the message to print for polygon
  // `index` (counted from 1) of a surface of `vertices` vertices.
  std::string readTriangle(int vertices, int index, int& k1, int& k2, int& k3);

  // After the last triangle: an empty string when nothing but blanks
  // follows, else the message to print (the header's counts disagree with
  // the file).
  std::string readEnd();

  // Messages for a file that ends before the counts of its header (or, when
  // a field was not a number or a coordinate not finite, that message).
  std::string shortOfVertices() const;
  std::string shortOfTriangles() const;

 private:
  bool readInt(int& value);
  bool readCount(int& value, const char* what);
  bool readReal(double& value);
  bool wholeField(const char* start, const char* end);
  bool noNumberAt(const char* start);
  long lineAt(std::size_t at) const;

  std::string path_;
  std::string text_;
  std::size_t pos_ = 0;
  std::string problem_;
  std::vector<int> partTable_;
  int loadError_ = 0;
};
