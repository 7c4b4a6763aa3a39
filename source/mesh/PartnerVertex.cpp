/*
 * Finds the vertex of another mesh that has the same id, and refuses the input where there is
 * none.
 */
#include "mesh/PartnerVertex.h"

#include <cstdio>

#include "core/RunEnd.h"

namespace Tessary {

Vertex* partnerVertex(const Solid& other, const Vertex& v, const char* path,
                      const char* otherPath) {
  Vertex* partner = other.idVertex(v.id);
  if (partner == nullptr)
    Tessary::refuseInput("vertex %d of %s has no partner in %s\n", v.id, path, otherPath);
  return partner;
}

}  // namespace Tessary
