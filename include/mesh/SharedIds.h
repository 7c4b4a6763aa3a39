#ifndef GYRANT_MESH_SHAREDIDS_H
#define GYRANT_MESH_SHAREDIDS_H

// Two meshes that pair their vertices by id (a surface and its spherical map,
// or two meshes compared vertex by vertex) hold the same vertex ids and the
// same faces: each face id with the same three corners, in any order (a map
// may start a face at another corner). One exception, where the word allows
// it: an open regular grid (4 bw^2 vertices numbered from 1, as
// Solid::generate_regular_sphere makes it) beside its closed grid (the two
// pole vertices 4 bw^2 + 1 and 4 bw^2 + 2 added); the poles and the faces
// about them are left out of the comparison. Two closed grids of one
// bandwidth are compared likewise off the poles: the words that close a grid
// and the demons words draw the pole fans otherwise.
//
//   const MeshIds a = meshIds(map), b = meshIds(surface);
//   const std::string why = sharedIdsProblem(a, "'m.m'", b, "'s.m'", OpenGrid::First);
//   if (!why.empty()) ...  // "'m.m' has 3,094 vertices and 's.m' 4,076"

#include <string>
#include <vector>

namespace Tessary {

class Solid;

// The ids a mesh pairs by, kept apart from the mesh so that a mesh read,
// used and freed in turn (one of a list) can still be compared.
struct MeshIds {
  struct FaceCorners {
    int id;
    int corner[3];  // ascending; all 0 for a face without corners
  };
  std::vector<int> vertices;       // ascending
  std::vector<FaceCorners> faces;  // by ascending id
};

MeshIds meshIds(const Solid& mesh);

// Which of two paired meshes may be the open regular grid of the other's
// closed grid: the one whose ids the word looks up in the other.
enum class OpenGrid { Neither, First, Second, Either };

// What keeps `a` and `b` from pairing, written with the names given (each
// standing before its count or element), or "" when they pair: the two
// vertex counts ("A has 258 vertices and B 4,076"), the first vertex id
// one lacks, the two face counts, the first face id one lacks, or the
// first face whose corners differ.
std::string sharedIdsProblem(const MeshIds& a, const std::string& aName, const MeshIds& b,
                             const std::string& bName, OpenGrid open = OpenGrid::Neither);

}  // namespace Tessary

#endif
