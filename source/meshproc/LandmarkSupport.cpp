#include "LandmarkSupport.h"

#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "meshproc/AnchorLocating.h"

namespace Tessary {
namespace landmarks {

bool readFloats(const Vertex* v, const char* key, double* out, int count) {
  const std::string value = Trait::getTraitValue(v->string, key);
  float x[3] = {0.0f, 0.0f, 0.0f};
  const int got = std::sscanf(value.c_str(), "%f %f %f", &x[0], &x[1], &x[2]);
  if (got < count) return false;
  for (int i = 0; i < count; ++i) out[i] = x[i];
  return true;
}

Vertex* vertexFromFile(Solid* mesh, int id, const char* path) {
  Vertex* v = mesh->idVertex(id);
  if (v == nullptr) failRun(1, stdout, "%s has no vertex %d\n", path, id);
  return v;
}

NumberFile::NumberFile(const char* path) : path_(path) {
  if (!openInputStream(in_, path)) failRun(1, stdout, "ERROR: Can't open file %s\n", path);
}

void NumberFile::fail() { failRun(1, stdout, "can't read %s\n", path_.c_str()); }

int NumberFile::integer() {
  int x = 0;
  if (!(in_ >> x)) fail();
  return x;
}

double NumberFile::real() {
  double x = 0.0;
  if (!(in_ >> x)) fail();
  return x;
}

bool NumberFile::atEnd() {
  in_ >> std::ws;
  return in_.eof();
}

std::vector<std::pair<int, int>> NumberFile::pairList() {
  const int count = integer();
  if (count < 0) fail();
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < count; ++i) {
    const int a = integer();
    const int b = integer();
    pairs.emplace_back(a, b);
  }
  return pairs;
}

TextOut::TextOut(const char* path) : path_(path) {
  out_.open(path);
  if (!out_) failRun(1, stdout, "ERROR: Can't open file %s\n", path);
}

void TextOut::close() {
  if (!out_.commit()) failRun(1, stdout, "ERROR: Can't write file %s\n", path_.c_str());
}

void splitMidpoints(Solid* mesh, const std::vector<std::pair<int, int>>& pairs) {
  std::printf("Variational: Edge Splitting\n\nEdge Splitting for landmark...\n\n");
  AnchorLocating anchor(mesh);
  int i = 0;
  for (const auto& pq : pairs) {
    anchor.AddVertexTracking(pq.first, pq.second, 0.5);
    std::printf("%d edge splitted!\n", i++);
  }
  std::fflush(stdout);
}

void readMesh(Solid& mesh, const char* path) {
  std::ifstream in;
  if (!openInputStream(in, path)) failRun(1, stdout, "ERROR: Can't open file %s\n", path);
  if (!mesh.read(in, path)) failRun(1, stdout, "can't read %s\n", path);
}

}  // namespace landmarks
}  // namespace Tessary
