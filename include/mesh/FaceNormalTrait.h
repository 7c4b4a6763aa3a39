#ifndef GYRANT_MESH_FACENORMALTRAIT_H
#define GYRANT_MESH_FACENORMALTRAIT_H

#include "core/Point.h"
#include "mesh/Trait.h"

namespace Tessary {

// A face's unit normal, kept on its trait chain by Solid::UpdateNormals.
class FaceNormalTrait : public Trait {
 public:
  Point m_normal;
};

}  // namespace Tessary

#endif
