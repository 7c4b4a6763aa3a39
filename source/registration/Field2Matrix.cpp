/*
 * Turns a warp of the spherical grid into a sparse matrix that resamples a scalar map. Process()
 * warps a working grid, finds which of its faces hold the regular grid vertices and stores the
 * face corners as row entries, with the barycentric weights kept apart in entry_weights.
 * apply_resampling() multiplies a map by that matrix, so Process() has to run first.
 */
#include "registration/Field2Matrix.h"

#include "mesh/FlatMesh.h"
#include "meshproc/PMRecords.h"
#include "registration/GridSphere.h"
#include "spheremap/BrumeRoutines.h"

namespace Tessary {

Field2Matrix::Field2Matrix(int bw_, Point* warp_) : bw(bw_), warp(warp_) {
  const size_t n = static_cast<size_t>(4 * bw * bw + 2);
  entry_weights.assign(3 * n, 0.0f);
  rows.assign(n, Row());
  regular = std::make_unique<Solid>();
  buildGridSphere(*regular, bw);
}

void Field2Matrix::Process() {
  Solid working;
  buildGridSphere(working, bw);
  working.warp_sphere_arcsin(warp);
  BrumeRoutines::find_spherical_uv(bw, regular.get(), &working, true);
  const FlatMesh faces(working, FlatMesh::kFaces);
  const FlatMesh samples(*regular, 0u);
  unlocated = 0;
  for (Vertex* v : samples.vertex) {
    const int i = v->id2 - 1;
    if (i < 0 || static_cast<size_t>(i) >= rows.size()) continue;
    vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(v);
    Face* face = t ? faces.faceOfId(t->m_face_id) : nullptr;
    if (!face) {
      ++unlocated;
      continue;
    }
    Row& row = rows[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      const int j = face->cornerVertex(k)->id2 - 1;
      // The entry carries its weight's index, so sorting the row cannot part the two: sample 5,
      // corner 2 has weight 17 wherever it ends up.
      const int n = 3 * i + k;
      const EdgeKey e(i, j, n);
      // Keep the row ordered by pair; an equal pair goes after the earlier ones.
      int at = row.count;
      while (at > 0 && e.key() < row.entry[at - 1].key()) {
        row.entry[at] = row.entry[at - 1];
        --at;
      }
      row.entry[at] = e;
      ++row.count;
      entry_weights[static_cast<size_t>(n)] = static_cast<float>(t->m_barycentric[k]);
    }
  }
}

// The buffers must not overlap, since later rows still read in after out[i] is written; a row
// without entries yields 0.
void Field2Matrix::apply_resampling(float* in, float* out) const {
  for (size_t i = 0; i < rows.size(); ++i) {
    out[i] = 0.0f;
    const Row& row = rows[i];
    for (int k = 0; k < row.count; ++k) {
      const EdgeKey& e = row.entry[k];
      out[i] += in[column(e, static_cast<int>(i))] * entry_weights[static_cast<size_t>(e.value)];
    }
  }
}

}  // namespace Tessary
