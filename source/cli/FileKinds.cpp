/*
 * Ties each declared kind of file to the phrase messages use for it, to the extensions it may
 * carry, and to a test of whether a file's present contents match that kind. Callers with a
 * declared kind that depends on the path settle it first through kindOfPath, since the other
 * functions take MeshOrCurveSet as a kind of its own. Content is judged by the FileContent summary
 * passed in, so nothing here opens a file. The functions keep no state, and each can be called
 * alone.
 */
#include "cli/FileKinds.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/FileExtensions.h"

namespace gyrant {

namespace {

// The length test must come first: for a text shorter than the ending, the unsigned text.size() -
// n would wrap and compare would throw.
bool endsWith(const std::string& text, const char* end) {
  const std::size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is added without its phrase
// here.
const char* fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::None: return "no file";
    case FileKind::Mesh: return "a mesh";
    case FileKind::ByuMesh: return "a BYU mesh";
    case FileKind::PolygonObject: return "a polygon object";
    case FileKind::CurveSet: return "a curve set";
    case FileKind::MeshOrCurveSet: return "a mesh or curve set";
    case FileKind::WarpField: return "a sphere warp field";
    case FileKind::Image: return "an image";
    case FileKind::BmpImage: return "a BMP image";
    case FileKind::VertexArray: return "a per-vertex array";
    case FileKind::PointArray: return "a per-point array";
    case FileKind::CornerArray: return "a per-corner array";
    case FileKind::EdgeArray: return "a per-edge array";
    case FileKind::HemispherePair: return "a pair of hemisphere arrays";
    case FileKind::GridArray: return "a regular-sphere array";
    case FileKind::Profile: return "a profile along a curve";
    case FileKind::OffsetMap: return "an offset map";
    case FileKind::MetricTensors: return "a metric tensor array";
    case FileKind::SparseMatrix: return "a sparse matrix";
    case FileKind::Eigenvalues: return "an eigenvalue array";
    case FileKind::Weights: return "a weight array";
    case FileKind::Kernel: return "a connectivity kernel";
    case FileKind::Matrix: return "a matrix";
    case FileKind::EulerAngles: return "an Euler angle file";
    case FileKind::AirRecord: return "an AIR record";
    case FileKind::LandmarkWarp: return "a landmark-warp file";
    case FileKind::FileList: return "a list of files";
    case FileKind::NumberList: return "a list of numbers";
    case FileKind::VertexList: return "a list of vertex ids";
    case FileKind::LandmarkList: return "a landmark list";
    case FileKind::PointList: return "a list of points";
    case FileKind::EndsFile: return "an ends file";
    case FileKind::Report: return "a text of results";
  }
  // Reached only by a value that is none of the enumerators above.
  return "?";
}

// Only these kinds need fuller wording about their format when written; the others fall back to
// fileKindName, so a new phrase there shows up here too.
const char* writtenAs(FileKind kind) {
  switch (kind) {
    case FileKind::Mesh: return "a mesh as .m text";
    case FileKind::WarpField: return "a sphere warp field as .m text";
    case FileKind::Kernel: return "a connectivity kernel (text or raw)";
    default: return fileKindName(kind);
  }
}

// A BYU mesh and a plain mesh count as one kind in either direction. Other kinds must be equal, so
// MeshOrCurveSet matches neither Mesh nor CurveSet until kindOfPath has settled it.
bool sameFileKind(FileKind read, FileKind written) {
  const auto surface = [](FileKind k) { return k == FileKind::ByuMesh ? FileKind::Mesh : k; };
  return surface(read) == surface(written);
}

// True when the held content has the form that the written kind would have, so that replacing it
// looks intended. The voxels flag matters to images alone.
bool writtenOver(FileKind written, const Tessary::FileContent& held, bool voxels) {
  using Tessary::ContentKind;
  const ContentKind k = held.kind;
  // Unrecognised or empty content passes for each kind, even those that return false below.
  if (k == ContentKind::Unknown || k == ContentKind::Empty) return true;
  const Tessary::NumberLayout& n = held.numbers;
  const bool numbers = k == ContentKind::Numbers;
  // Tests on an exact total of numbers also need the complete flag; the shape tests use fewest and
  // most without it.
  const bool counted = numbers && n.complete;
  switch (written) {
    // Acceptance widens one way: a BYU mesh may replace a .m mesh, but a .m mesh may not replace a
    // BYU one.
    case FileKind::Mesh:
    case FileKind::WarpField: return k == ContentKind::Mesh;
    case FileKind::ByuMesh: return k == ContentKind::Mesh || k == ContentKind::ByuMesh;
    case FileKind::PolygonObject:
      return k == ContentKind::Mesh || k == ContentKind::ByuMesh || k == ContentKind::PolygonObject;
    case FileKind::CurveSet: return k == ContentKind::CurveSet;
    case FileKind::Image:
      // A header always passes; raw, binary or wide-text content passes only if the caller says
      // that voxels are expected there.
      return k == ContentKind::ImageHeader ||
             (voxels && (k == ContentKind::RawValues || k == ContentKind::Binary ||
                         k == ContentKind::WideText));
    case FileKind::VertexArray:
    case FileKind::PointArray:
    case FileKind::CornerArray:
    case FileKind::EdgeArray:
    case FileKind::HemispherePair:
    case FileKind::GridArray:
    case FileKind::Profile:
    case FileKind::OffsetMap:
    case FileKind::MetricTensors:
    case FileKind::SparseMatrix:
    case FileKind::Eigenvalues:
    // These kinds share one layout test, so a profile may replace an edge array: the check cannot
    // tell their meanings apart.
    case FileKind::Weights: return Tessary::readsAsRawArray(held);
    case FileKind::Kernel:
      return (k == ContentKind::RawValues && held.kernelRecords) ||
             (numbers && n.fewest == 3 && n.most == 3 && n.leadingIds == 2);
    case FileKind::Matrix: return counted && n.numbers == 16;
    case FileKind::EulerAngles: return counted && n.numbers == 3 && n.lines == 1;
    case FileKind::EndsFile: return counted && n.numbers == 8;
    case FileKind::NumberList: return numbers && n.most == 1;
    // Stricter than NumberList by the whole flag: a file that passes here passes there too, but
    // not the reverse.
    case FileKind::VertexList: return numbers && n.most == 1 && n.whole;
    case FileKind::LandmarkList:
      return numbers && n.fewest == 2 && n.most == 2 && n.leadingIds >= 1;
    case FileKind::PointList: return numbers && n.fewest == 3 && n.most == 3;
    case FileKind::FileList: return k == ContentKind::FileList;
    case FileKind::AirRecord: return k == ContentKind::AirRecord;
    case FileKind::Report:
      // Number tables of two to four columns over several lines are refused, since they have the
      // shape of landmark lists, point lists or kernels.
      return k == ContentKind::Text || (numbers && (n.lines == 1 || n.fewest >= 5));
    case FileKind::LandmarkWarp: return k == ContentKind::Text;
    case FileKind::BmpImage:
    case FileKind::None:
    case FileKind::MeshOrCurveSet: return false;
  }
  return false;
}

// Picks the wording that tells formats apart when a surface is held: writing Mesh over a BYU file
// gives "a mesh as .m text", not just "a mesh".
const char* writtenOverText(FileKind written, const Tessary::FileContent& held) {
  const bool surface = held.kind == Tessary::ContentKind::Mesh ||
                       held.kind == Tessary::ContentKind::ByuMesh ||
                       held.kind == Tessary::ContentKind::PolygonObject;
  return surface ? writtenAs(written) : fileKindName(written);
}

// Matches the bare letters in lower case, with no dot required.
bool namesCurveSet(const std::string& path) { return endsWith(path, "ucf"); }

// Any path that does not end in ucf counts as a mesh, whatever its extension.
FileKind kindOfPath(FileKind declared, const std::string& path) {
  if (declared != FileKind::MeshOrCurveSet) return declared;
  return namesCurveSet(path) ? FileKind::CurveSet : FileKind::Mesh;
}

std::string knownExtension(const std::string& path) { return Tessary::knownExtensionOf(path); }

const char* extensionMeaning(const std::string& extension) {
  return Tessary::knownExtensionMeaning(extension);
}

// The extension is expected in lower case and without its dot. Kinds left to the default, such as
// Matrix or Report, have no extension listed and get false for each one.
bool writtenUnder(FileKind kind, const std::string& e) {
  switch (kind) {
    case FileKind::Mesh:
    case FileKind::WarpField: return e == "m" || e == "byu";
    case FileKind::ByuMesh: return e == "byu";
    case FileKind::PolygonObject: return e == "obj";
    case FileKind::CurveSet: return e == "ucf";
    case FileKind::Image: return e == "hdr" || e == "img";
    case FileKind::BmpImage: return e == "bmp";
    case FileKind::VertexArray:
    case FileKind::PointArray:
    case FileKind::CornerArray:
    case FileKind::EdgeArray:
    case FileKind::HemispherePair:
    case FileKind::GridArray:
    case FileKind::Profile:
    case FileKind::OffsetMap:
    case FileKind::MetricTensors:
    case FileKind::SparseMatrix:
    case FileKind::Eigenvalues:
    case FileKind::Weights:
    case FileKind::Kernel: return e == "raw";
    case FileKind::AirRecord: return e == "air";
    case FileKind::LandmarkWarp: return e == "lmw";
    default: return false;
  }
}

}  // namespace gyrant
