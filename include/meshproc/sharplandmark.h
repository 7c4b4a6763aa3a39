#ifndef GYRANT_MESHPROC_SHARPLANDMARK_H
#define GYRANT_MESHPROC_SHARPLANDMARK_H

// Marks "sharp" every edge whose two ends are landmark vertices: vertices
// whose "landmarkpos" attribute holds three numbers, the first not -9999.
// Every vertex carries a sharplandmarkVertexTrait while the object lives.

#include "mesh/Solid.h"

namespace Tessary {

class sharplandmarkVertexTrait : public Trait {
 public:
  // The vertex's "landmarkpos" value; x = -9999 when the vertex has none
  // (or fewer than three numbers), which marks it as no landmark.
  Point landmarkpos;

  bool isLandmark() const { return landmarkpos.x != -9999.0; }
};

class sharplandmark {
 public:
  explicit sharplandmark(Solid* m);
  ~sharplandmark();
  sharplandmark(const sharplandmark&) = delete;
  sharplandmark& operator=(const sharplandmark&) = delete;

  void sharp();

  Solid* mesh;
};

}  // namespace Tessary

#endif
