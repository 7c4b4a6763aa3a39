#include "volume/TransformFiles.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/MessageText.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "core/TextBytes.h"
#include "core/TextFields.h"
#include "core/Vector4.h"
#include "volume/AnalyzeHeader.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"

namespace Tessary {

namespace {

std::FILE* createTextFile(const char* path) {
  std::FILE* file = openOutput(path, "w");
  if (file == nullptr) Tessary::refuseInput("ERROR: Can't open file %s\n", path);
  return file;
}

void closeTextFile(std::FILE* file, const char* path) {
  if (!closeOutput(file)) Tessary::outputFailed(path);
}

// The next white-space separated number of the stream, or the run ends.
double nextNumber(std::istream& in, const char* path) {
  std::string word;
  if (!(in >> word)) Tessary::refuseInput("transform file %s holds too few numbers\n", path);
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0')
    Tessary::refuseInput("transform file %s: \"%s\" is not a number\n", path,
                         clippedText(word).c_str());
  if (!std::isfinite(value))
    Tessary::refuseInput("transform file %s: \"%s\" is not a finite number\n", path,
                         clippedText(word).c_str());
  return value;
}

// "ERROR: Can't open file <path>: <the system's reason>" and the end of the
// run; a file the input check refused was named with its reason already.
[[noreturn]] void cannotOpen(const char* path, int why) {
  if (inputFileProblem(path) != nullptr) endRun(1);
  Tessary::refuseInput("ERROR: Can't open file %s\n", openCause(path, why).c_str());
}

// "<path> is empty" and the end of the run: a 0-byte file, the usual product
// of a failed earlier step, holds no transform.
[[noreturn]] void emptyFile(const char* path) {
  Tessary::refuseInput("%s\n", fileIs(path, "empty").c_str());
}

bool beginsWith(const std::string& line, const char* word) {
  return line.compare(0, std::char_traits<char>::length(word), word) == 0;
}

}  // namespace

Matrix4x4 readMatrixFile(const char* path, int bufferLine) {
  std::FILE* file = openInputFile(path, "r");
  if (file == nullptr) cannotOpen(path, errno);
  if (fileIsEmpty(file)) {
    std::fclose(file);
    emptyFile(path);
  }
  if (std::setvbuf(file, nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", bufferLine);
  Vector4 rows[4];
  FieldReader fields(file);
  for (Vector4& row : rows) {
    float v[4];
    for (float& value : v) {
      const FieldReader::Result got = fields.number(value);
      if (got == FieldReader::Read) continue;
      const std::string notNumber = fields.notNumberMessage(path);
      std::fclose(file);
      if (got == FieldReader::NotNumber) Tessary::refuseInput("matrix file %s", notNumber.c_str());
      Tessary::refuseInput("matrix file %s holds fewer than 16 numbers\n", path);
    }
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
        !std::isfinite(v[3])) {
      std::fclose(file);
      Tessary::refuseInput("matrix file %s holds a number that is not finite\n", path);
    }
    row = Vector4(v[0], v[1], v[2], v[3]);
    row.output();
  }
  std::fclose(file);
  return Matrix4x4(rows[0], rows[1], rows[2], rows[3]);
}

void writeMatrixFile(const char* path, const Matrix4x4& M) {
  std::FILE* file = createTextFile(path);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) std::fprintf(file, "%lf ", static_cast<double>(M[r][c]));
    std::fprintf(file, "\n");
  }
  closeTextFile(file, path);
}

Matrix4x4 invertTransform(const Matrix4x4& M, const char* source) {
  Matrix4x4 inverse;
  if (!Matrix4x4::invert(M, inverse))
    Tessary::refuseInput("the transform of %s is singular\n", source);
  return inverse;
}

Matrix4x4 LandmarkWarp::matrix() const {
  const float k = similarity ? static_cast<float>(1.0 / scale) : 1.0f;
  Matrix4x4 T;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) T[r][c] = static_cast<float>(R[3 * c + r]);
    T[r][3] = k * static_cast<float>(t[r]);
  }
  T[3][3] = k;
  return T;
}

LandmarkWarp readLandmarkWarp(const char* path) {
  std::ifstream in;
  if (!openInputStream(in, path)) cannotOpen(path, errno);
  if (pathIsEmptyFile(path)) emptyFile(path);
  {
    std::FILE* probe = openInputFile(path);
    const std::string notText = probe != nullptr ? notTextProblem(probe, path) : std::string();
    if (probe != nullptr) std::fclose(probe);
    if (!notText.empty()) Tessary::refuseInput("%s\n", notText.c_str());
  }
  std::string line;
  for (int i = 0; i < 4; ++i)
    if (!readTextLine(in, line))
      Tessary::refuseInput("landmark-warp file %s ends before its type line\n", path);
  LandmarkWarp warp;
  if (beginsWith(line, "EuclideanTransform")) {
    warp.similarity = false;
  } else if (beginsWith(line, "GeneralizedProcrustesWarp")) {
    warp.similarity = true;
  } else {
    Tessary::refuseInput(
        "%s\n", fileCause(path, "only Rigid or Gen Procrustes transforms are supported").c_str());
  }
  if (warp.similarity) {
    warp.scale = nextNumber(in, path);
    if (warp.scale == 0.0 || !std::isfinite(warp.scale))
      Tessary::refuseInput("landmark-warp file %s has scale %g\n", path, warp.scale);
  }
  for (double& v : warp.t) v = nextNumber(in, path);
  for (double& v : warp.R) v = nextNumber(in, path);
  return warp;
}

double transformScale(const Matrix4x4& M) {
  const double r[3][3] = {
      {M[0][0], M[0][1], M[0][2]}, {M[1][0], M[1][1], M[1][2]}, {M[2][0], M[2][1], M[2][2]}};
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) +
                     r[0][1] * (r[1][2] * r[2][0] - r[1][0] * r[2][2]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  return det * M[3][3];
}

double volumeScale(const Matrix4x4& M) {
  const double w = M[3][3];
  if (w == 1.0 || w == 0.0) return transformScale(M);
  return transformScale(M) / (w * w * w * w);
}

void writeScaleFile(const char* path, double scale) {
  std::FILE* file = createTextFile(path);
  std::fprintf(file, "%lf\n", scale);
  closeTextFile(file, path);
}

double landmarkMeanScale(const std::vector<std::string>& paths) {
  double logSum = 0.0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const double scale = transformScale(readLandmarkWarp(paths[i].c_str()).matrix());
    std::printf("scale %i = %lf\n", static_cast<int>(i), scale);
    if (!(scale > 0.0) || !std::isfinite(scale))
      Tessary::refuseInput("the scale of %s is not positive\n", paths[i].c_str());
    logSum += std::log(scale);
  }
  return paths.empty() ? 1.0 : std::exp(logSum / static_cast<double>(paths.size()));
}

void writeScalingMatrix(const char* path, double meanScale) {
  std::FILE* file = createTextFile(path);
  std::fprintf(file, "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 %lf\n", 1.0 / meanScale);
  closeTextFile(file, path);
}

Grid3D unitLandmarkGrid() {
  Grid3D g;
  g.m = g.n = g.p = 100;
  g.dx = g.dy = g.dz = 1.0f;
  g.xMax = g.yMax = g.zMax = 99.0f;
  return g;
}

namespace {

// The cubic voxels that reach from a first voxel over `voxels` steps (the
// extent in cubic steps): ceil(voxels) + 1, a value within `slack` above a
// whole number taken as that number, so that rounding adds no voxel (a side
// that is a whole number of cubic voxels keeps its count). A value no long
// holds (or no number) is held at kCountBeyondMemory, which any memory check
// refuses.
long fieldCount(double voxels, double slack) {
  constexpr long kCountBeyondMemory = 1L << 40;
  const double whole = std::ceil(voxels - slack);
  if (!(whole < static_cast<double>(kCountBeyondMemory))) return kCountBeyondMemory;
  return static_cast<long>(std::max(whole, 0.0)) + 1;
}

// The rounding of places formed in single precision from `from` to `to`, in
// steps of `step`: the slack with which the field's users take a point to lie
// on a grid (insideGrid).
double placeSlack(double from, double to, double step) {
  return 4.0 * static_cast<double>(FLT_EPSILON) * (std::fabs(from) + std::fabs(to) + (to - from)) /
         step;
}

}  // namespace

bool airStandardStart(const Grid3D& standard, const std::string& recordedName,
                      const std::string& airPath, Point* start, std::string* why) {
  ImageFiles files;
  if (!imageFilesNamed(recordedName, &files)) {
    *why = recordedName + " is not an Analyze image";
    return false;
  }
  std::string header = files.header;
  std::FILE* file = std::fopen(header.c_str(), "rb");
  int err = errno;
  const std::size_t slash = airPath.rfind('/');
  if (file == nullptr && !header.empty() && header[0] != '/' && slash != std::string::npos) {
    const std::string beside = airPath.substr(0, slash + 1) + header;
    if (std::FILE* other = std::fopen(beside.c_str(), "rb")) {
      file = other;
      header = beside;
    }
  }
  if (file == nullptr) {
    *why = openCause(header, err);
    return false;
  }
  unsigned char bytes[kAnalyzeHeaderSize];
  const bool whole = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
  std::fclose(file);
  dsr h = decodeHeader(bytes);
  const bool swapped = whole && headerIsSwapped(h);
  if (swapped) swap_hdr(&h);
  if (!whole || h.hk.sizeof_hdr != kAnalyzeHeaderSize) {
    *why = fileIs(header, "not an Analyze header");
    return false;
  }
  Grid3D g;
  gridFromHeader(h, g, swapped);
  auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-5f * std::fabs(b); };
  if (g.m != standard.m || g.n != standard.n || g.p != standard.p || !near(g.dx, standard.dx) ||
      !near(g.dy, standard.dy) || !near(g.dz, standard.dz)) {
    char text[512];
    std::snprintf(text, sizeof text,
                  " has %ld x %ld x %ld voxels of %g x %g x %g, not the record's %ld x %ld x %ld "
                  "of %g x %g x %g",
                  g.m, g.n, g.p, static_cast<double>(g.dx), static_cast<double>(g.dy),
                  static_cast<double>(g.dz), standard.m, standard.n, standard.p,
                  static_cast<double>(standard.dx), static_cast<double>(standard.dy),
                  static_cast<double>(standard.dz));
    *why = header + text;
    return false;
  }
  *start = Point(g.xMin, g.yMin, g.zMin);
  return true;
}

Grid3D airFieldGrid(const Grid3D& standard) {
  Grid3D g;
  const float s = std::min({standard.dx, standard.dy, standard.dz});
  g.dx = g.dy = g.dz = s;
  const double step = static_cast<double>(s);
  auto count = [step](long imageCount, float imageStep) -> long {
    if (imageCount < 1) return 0;
    const double extent = static_cast<double>(imageCount - 1) * static_cast<double>(imageStep);
    return fieldCount(extent / step, placeSlack(0.0, extent, step));
  };
  g.m = count(standard.m, standard.dx);
  g.n = count(standard.n, standard.dy);
  g.p = count(standard.p, standard.dz);
  g.xMax = static_cast<float>(g.m - 1) * s;
  g.yMax = static_cast<float>(g.n - 1) * s;
  g.zMax = static_cast<float>(g.p - 1) * s;
  return g;
}

Grid3D airFieldGrid(const Grid3D& standard, const Point& start) {
  Grid3D g = airFieldGrid(standard);
  const float s = g.dx;
  struct Axis {
    float first;
    long imageCount;
    float imageStep;
    float& min;
    float& max;
    long& count;
    long k;
    bool whole;
  };
  Axis axes[3] = {
      {static_cast<float>(start.x), standard.m, standard.dx, g.xMin, g.xMax, g.m, 0, false},
      {static_cast<float>(start.y), standard.n, standard.dy, g.yMin, g.yMax, g.n, 0, false},
      {static_cast<float>(start.z), standard.p, standard.dz, g.zMin, g.zMax, g.p, 0, false}};
  for (Axis& a : axes) {
    // A start no header could record is left where the image's is, for
    // the writer to refuse.
    a.whole = std::fabs(static_cast<double>(a.first) / s) < 1e9;
    if (a.whole) a.k = Grid3D::wholeVoxelsAtOrBelow(a.first, s);
  }
  // A start one voxel from the origin on every axis, which a header's zeros
  // cannot tell from none, goes one voxel lower on x.
  if (axes[0].k == 1 && axes[1].k == 1 && axes[2].k == 1) axes[0].k = 0;
  for (Axis& a : axes) {
    a.min = a.whole ? static_cast<float>(a.k) * s : a.first;
    // From the field's first voxel to at or past the image's last.
    const double from = a.min, last = a.first + static_cast<float>(a.imageCount - 1) * a.imageStep;
    a.count = fieldCount((last - from) / s, placeSlack(from, last, s));
    a.max = a.min + static_cast<float>(a.count - 1) * s;
  }
  return g;
}

void writeDisplacementField(floatArray3D& ux, floatArray3D& uy, floatArray3D& uz, const char* xName,
                            const char* yName, const char* zName, Grid3D& grid) {
  // Every name is checked before the first file is written.
  const ImageFiles x = imageOutputFilesOf(xName);
  const ImageFiles y = imageOutputFilesOf(yName);
  const ImageFiles z = imageOutputFilesOf(zName);
  // Each component to the nearest unit: truncation would leave every
  // displacement up to a unit short, all toward zero.
  FileIO_3D::write_bin_ssi(ux, x.image, x.header, 256, &grid, true);
  FileIO_3D::write_bin_ssi(uy, y.image, y.header, 256, &grid, true);
  FileIO_3D::write_bin_ssi(uz, z.image, z.header, 256, &grid, true);
}

std::vector<float> sampleAtVertices(const Solid& mesh, const floatArray3D& volume,
                                    const Grid3D& grid, long* outside, long* notFinite) {
  long away = 0, unknown = 0;
  std::vector<float> values;
  values.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    const float at[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    if (!insideGrid(at, grid)) {
      ++away;
      values.push_back(0.0f);
      continue;
    }
    // The blend of finite voxels is finite; an infinite one gives an
    // infinite or NaN blend.
    const float v = INIT_img3D::interpolate_point(at, volume, &grid, false, false);
    if (std::isfinite(v)) {
      values.push_back(v);
    } else {
      ++unknown;
      values.push_back(0.0f);
    }
  }
  if (outside) *outside = away;
  if (notFinite) *notFinite = unknown;
  return values;
}

}  // namespace Tessary
