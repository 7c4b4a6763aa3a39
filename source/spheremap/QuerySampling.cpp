/*
 * Carries per-vertex values from a sphere map to the vertices of a query mesh. FastSampling first
 * finds the map face holding each query vertex; the barycentric weights found there then give the
 * values, the new position and the texture coordinates. The map and the surface must share face
 * ids, because one id is looked up in both.
 */
#include "spheremap/QuerySampling.h"

#include <cstdio>

#include "meshproc/PMRecords.h"
#include "spheremap/FastSampling.h"
#include "spheremap/GridLocation.h"

namespace Tessary {

std::vector<std::vector<float>> sampleAtQuery(Solid& map, Solid& query, Solid& surface,
                                              const std::vector<std::vector<float>>& inputs,
                                              const QuerySamplingSettings& settings) {
  const std::size_t queryCount = static_cast<std::size_t>(query.numVertices());
  std::vector<std::vector<float>> outputs(inputs.size(), std::vector<float>(queryCount, 0.0f));

  for (AVL::TreeIterator<Vertex> it(query.vertices); !it.end(); ++it) it.value()->string.clear();
  FastSampling sampler(&map, &query, &surface);
  sampler.coordinate_mode = true;
  sampler.propagate_fill = settings.fill;
  sampler.Process();
  std::printf("total found = %i\n", sampler.found_count);
  std::fflush(stdout);

  int unlocated = 0;
  std::size_t k = 0;
  // The rank k advances for skipped vertices too, which keeps each output aligned with the query's
  // vertex order.
  for (AVL::TreeIterator<Vertex> it(query.vertices); !it.end(); ++it, ++k) {
    Vertex* v = it.value();
    const int faceId = locatedFaceId(v);
    // No face holds it: its values stay 0 and it keeps its position.
    if (faceId == 0) {
      ++unlocated;
      continue;
    }
    const vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(v);
    const Point w(t->m_barycentric[0], t->m_barycentric[1], t->m_barycentric[2]);
    const Face* f = map.idFace(faceId);
    for (std::size_t j = 0; j < inputs.size(); ++j)
      outputs[j][k] = f->set_barrycentric_coords(w, inputs[j].data(), settings.nearest);
    v->point = t->m_point;
    const Point uv = surface.idFace(faceId)->set_UV_barrycentric_coords(w);
    // Coordinates of exactly (0, 0) count as absent, and no attributes are written.
    if (uv.x * uv.x + uv.y * uv.y > 0.0) {
      v->set_scalar_attribute(uv.x, "u_text");
      v->set_scalar_attribute(uv.y, "v_text");
    }
  }
  reportUnlocated(unlocated);
  return outputs;
}

}  // namespace Tessary
