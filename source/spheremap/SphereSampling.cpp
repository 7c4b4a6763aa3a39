// Per-vertex data of a spherical mesh carried onto the located regular grid,
// heat-kernel smoothing there, and the attribute lists of a command line.

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "core/InputFile.h"
#include "core/RawFormat.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"
#include "meshproc/PMRecords.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/ConformalTraits.h"

namespace Tessary {

namespace {

// The located face and weights of a regular vertex; null when it was not
// located (no record, or no such face in the spherical mesh).
Face* locatedFace(const Vertex* v, const FlatMesh& faces, Point& weights) {
  const vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(const_cast<Vertex*>(v));
  if (!t || !t->m_found) return nullptr;
  weights = Point(t->m_barycentric[0], t->m_barycentric[1], t->m_barycentric[2]);
  // An id that the spherical mesh lacks is found out only here, after weights is set, so callers
  // test the returned face and not the weights.
  return faces.faceOfId(t->m_face_id);
}

// out[id - 1] := the interpolated value, 0 when unlocated, for the regular
// vertices with 1 <= id <= limit.
template <class In, class Out, class Mix>
void sampleInto(In* in, Out* out, long long limit, Solid* regular, Solid* sphere, Mix mix) {
  const FlatMesh faces(*sphere, FlatMesh::kFaces);
  for (AVL::TreeIterator<Vertex> it(regular->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    // Skipped ids leave out as it was, and so do ids that regular lacks, so a caller that reads
    // the whole array zeroes it first. With limit 16384 (bw 64), id 16384 writes out[16383] and id
    // 16385 writes nothing.
    if (v->id < 1 || v->id > limit) continue;
    Point w;
    const Face* f = locatedFace(v, faces, w);
    out[v->id - 1] = f ? static_cast<Out>(mix(f, w, in)) : Out(0);
  }
}

double mixFloat(const Face* f, const Point& w, float* in) {
  return f->set_barrycentric_coords(w, in, false);
}

double mixDouble(const Face* f, const Point& w, double* in) {
  return f->set_barrycentric_coords(w, in);
}

void smoothOnGrid(double* samples, int bw, int cutoff, double sigma) {
  // The transform works on the caller's array: the callers below read the result from samples
  // after the inverse. A sigma of zero or less skips the Gaussian, leaving just the forward
  // transform and the inverse with cutoff.
  FST transform(samples, bw, true);
  transform.Process_FST();
  if (sigma > 0) transform.convolve_gaussian2(sigma);
  transform.inverse_general(cutoff);
}

// The files after argv[i] up to the next argument that begins with '-'.
std::vector<const char*> namesAfter(char** argv, int argc, int i) {
  std::vector<const char*> names;
  // For the arguments -attr_files a b -bw 64 this gives a and b. A flag in last place gives an
  // empty list, and a value with a leading minus ends the list as a flag does.
  for (int k = i + 1; k < argc && argv[k][0] != '-'; ++k) names.push_back(argv[k]);
  return names;
}

// `count` raw floats of the file into data.
void readRawFloats(const char* path, float* data, size_t count) {
  std::FILE* in = openInputFile(path);
  if (!in) throw std::runtime_error("cannot open " + openCause(path, errno));
  const std::string format = rawFormatProblem(in, path);
  if (!format.empty()) {
    std::fclose(in);
    throw std::runtime_error(format);
  }
  struct stat info {};
  // A pipe has no size to check beforehand and goes straight to the read. fread counts whole
  // floats, so without this test a file of 4098 bytes would pass as 1024 values and its last 2
  // bytes would be dropped silently.
  if (::fstat(::fileno(in), &info) == 0 && S_ISREG(info.st_mode) && info.st_size % 4 != 0) {
    std::fclose(in);
    throw std::runtime_error(std::string(path) + " holds " +
                             std::to_string(static_cast<long long>(info.st_size)) +
                             " bytes, not a whole number of 4-byte values");
  }
  const size_t got = std::fread(data, sizeof(float), count, in);
  std::fclose(in);
  // Too few values is an error, while values past count are left unread, so a longer file passes.
  if (got != count)
    throw std::runtime_error(std::string(path) + " holds " + std::to_string(got) + " values, not " +
                             std::to_string(count));
}

}  // namespace

void BrumeRoutines::sample_regular_attribute(float* in, float* out, int /*bw*/, Solid* regular,
                                             Solid* sphere) {
  // The ids have no upper limit here: out needs room for the largest id in regular, and bw plays
  // no part.
  sampleInto(in, out, LLONG_MAX, regular, sphere, mixFloat);
}

void BrumeRoutines::sample_regular_attribute(double* in, double* out, int /*bw*/, Solid* regular,
                                             Solid* sphere) {
  sampleInto(in, out, LLONG_MAX, regular, sphere, mixDouble);
}

void BrumeRoutines::sample_regular_attribute(float* in, double* out, int bw, Solid* regular,
                                             Solid* sphere) {
  // The long long factor comes first so that the product is formed in 64 bits; a 32-bit int would
  // overflow from bw 23171 on.
  const long long samples = 4LL * bw * bw;
  // Mixing into floats first gives the single-precision values of the float overload, widened
  // afterwards. The zero fill covers entries for which regular has no vertex.
  std::vector<float> buffer(static_cast<size_t>(samples), 0.0f);
  sampleInto(in, buffer.data(), samples, regular, sphere, mixFloat);
  for (long long i = 0; i < samples; ++i) out[i] = buffer[static_cast<size_t>(i)];
}

void BrumeRoutines::smooth_regular_attribute(float* in, float* out, int bw, int cutoff,
                                             Solid* regular, Solid* sphere, double sigma) {
  std::printf("in smooth regular\n");
  const long long samples = 4LL * bw * bw;
  std::vector<double> r(static_cast<size_t>(samples), 0.0);
  // The float mix, kept as a double.
  sampleInto(in, r.data(), samples, regular, sphere,
             [](const Face* f, const Point& w, float* values) -> double {
               return f->set_barrycentric_coords(w, values, false);
             });
  std::printf("past array sampling\n");
  smoothOnGrid(r.data(), bw, cutoff, sigma);
  std::printf("past fast smoothing\n");
  for (long long i = 0; i < samples; ++i) out[i] = static_cast<float>(r[static_cast<size_t>(i)]);
}

void BrumeRoutines::smooth_regular_attribute(float* in, double* out, int bw, int cutoff,
                                             Solid* regular, Solid* sphere, double sigma) {
  const long long samples = 4LL * bw * bw;
  // out is the transform's input as well as its result, so entries that no regular vertex reaches
  // have to be zero before it runs.
  for (long long i = 0; i < samples; ++i) out[i] = 0.0;
  sampleInto(in, out, samples, regular, sphere,
             [](const Face* f, const Point& w, float* values) -> double {
               return f->set_barrycentric_coords(w, values, false);
             });
  smoothOnGrid(out, bw, cutoff, sigma);
}

void BrumeRoutines::sample_field(Point* in, Point* out, Solid* regular, Solid* sphere) {
  const FlatMesh faces(*sphere, FlatMesh::kFaces);
  for (AVL::TreeIterator<Vertex> it(regular->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (v->id < 1) continue;
    Point w;
    const Face* f = locatedFace(v, faces, w);
    Point value;
    if (f) {
      value = f->set_barrycentric_coords(w, in);
      if (value.norm() > 0) {
        const Point x = v->point;
        // Takes away the part along the vertex's position, which leaves a tangent vector as long
        // as positions have unit length. At x = (0, 0, 1) a value (1, 2, 3) has the dot product 3
        // and becomes (1, 2, 0).
        value = value - x * (value * x);
      }
    }
    out[v->id - 1] = value;
  }
}

void BrumeRoutines::sample_regular_deriv(double* gx, double* gy, double* gz, int /*bw*/,
                                         Solid* regular, Solid* sphere) {
  const FlatMesh faces(*sphere, FlatMesh::kFaces);
  // The corners' gradients by vertex rank, looked up once per vertex.
  std::vector<CM_CG0VertexTrait*> gradients;
  gradients.reserve(faces.vertex.size());
  // A vertex without the trait is stored as null and tolerated until a located face has it as a
  // corner; only then does the loop below throw.
  for (Vertex* v : faces.vertex) gradients.push_back(findTrait<CM_CG0VertexTrait>(v));

  for (AVL::TreeIterator<Vertex> it(regular->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (v->id < 1) continue;
    Point w;
    const Face* f = locatedFace(v, faces, w);
    Point g;
    if (f) {
      const double weight[3] = {w.x, w.y, w.z};
      for (int c = 0; c < 3; ++c) {
        const int r = faces.rankOfId(f->cornerVertex(c)->id);
        // A corner the index does not rank is treated like one without a gradient. Both end in
        // std::bad_cast, so no vertex gets a sum over fewer than three corners.
        const CM_CG0VertexTrait* t = r < 0 ? nullptr : gradients[static_cast<std::size_t>(r)];
        if (!t) throw std::bad_cast();
        // Weights 0.5, 0.25, 0.25 on gradients with x of 4, 0, 8 give g.x = 2 + 0 + 2 = 4.
        g += t->rhs * weight[c];
      }
    }
    gx[v->id - 1] = g.x;
    gy[v->id - 1] = g.y;
    gz[v->id - 1] = g.z;
  }
}

void BrumeRoutines::rotate_signal(float* in, float* out, double* angles, int bw, CrossCor* cc) {
  const std::size_t n = static_cast<std::size_t>(4) * bw * bw;
  // The copy leaves the input unchanged while the transform works, so in and out may be the same
  // array. The rotation is applied between the forward transform and the inverse, which puts the
  // rotated samples back into r.
  std::vector<double> r(in, in + n);
  FST f(r.data(), bw, true);
  f.Process_FST();
  cc->general_rotate(&f, angles[0], angles[1], angles[2]);
  f.inverse_general(bw);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(r[i]);
}

AttributeSets BrumeRoutines::read_attributes(char** argv, int argc, int& template_count, int& bw,
                                             Solid* mesh) {
  int filesAt = -1, files2At = -1, weightsAt = -1, bwAt = -1;
  for (int i = 1; i < argc; ++i) {
    // Each match overwrites the one before, so a repeated flag counts at its final position.
    // Noting positions first also lets the flags come in any order.
    if (std::strcmp(argv[i], "-attr_files") == 0) filesAt = i;
    if (std::strcmp(argv[i], "-attr_files2") == 0) files2At = i;
    if (std::strcmp(argv[i], "-attr_weights") == 0) weightsAt = i;
    if (std::strcmp(argv[i], "-bw") == 0) bwAt = i;
  }
  // Read before the targets because bw fixes their length. Without -bw, or with nothing after it,
  // the caller's bw stays in force.
  if (bwAt >= 0 && bwAt + 1 < argc) bw = std::atoi(argv[bwAt + 1]);

  AttributeSets sets;
  const size_t n = static_cast<size_t>(mesh->numVertices());
  if (filesAt >= 0) {
    for (const char* name : namesAfter(argv, argc, filesAt)) {
      sets.templates.emplace_back(n, 0.0f);
      readRawFloats(name, sets.templates.back().data(), n);
    }
    sets.weights.assign(sets.templates.size(), 0.0f);
    std::printf("template attributes read\n");
  }
  if (files2At >= 0) {
    const size_t samples = 4 * static_cast<size_t>(bw) * bw;
    for (const char* name : namesAfter(argv, argc, files2At)) {
      // Two zeros stay behind the samples: with bw 64 the file supplies 16384 values and the
      // vector has 16386 entries.
      sets.targets.emplace_back(samples + 2, 0.0f);
      readRawFloats(name, sets.targets.back().data(), samples);
    }
  }
  // The first target's entry 20, when there is one.
  if (!sets.targets.empty() && sets.targets[0].size() > 20)
    std::printf("att_tar[0][20] = %lf\n", static_cast<double>(sets.targets[0][20]));
  std::printf("target attributes read\n");
  std::printf("%i template attributes, %i target attributes\n",
              static_cast<int>(sets.templates.size()), static_cast<int>(sets.targets.size()));

  sets.weights.assign(sets.templates.size(), 1.0f);
  std::printf("attribute weights per-set\n");
  if (weightsAt >= 0) {
    const std::vector<const char*> values = namesAfter(argv, argc, weightsAt);
    // Surplus weights are ignored and templates without one keep 1: three templates with the
    // weights 2 and 0.5 end with 2, 0.5 and 1.
    for (size_t k = 0; k < values.size() && k < sets.weights.size(); ++k) {
      sets.weights[k] = static_cast<float>(std::atof(values[k]));
      std::printf("weights %i = %f\n", static_cast<int>(k), static_cast<double>(sets.weights[k]));
    }
  }
  std::printf("attribute weights read\n");
  template_count = static_cast<int>(sets.templates.size());
  return sets;
}

}  // namespace Tessary
