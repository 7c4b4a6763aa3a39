#ifndef GYRANT_MESH_SHAREDIDS_H
#define GYRANT_MESH_SHAREDIDS_H

// Two meshes that pair their vertices by id (a surface and its spherical map,
// or two meshes compared vertex by vertex) hold the same vertex ids and the
// same faces: the same triangles of corners, each in its turning order (a
// face may start at any of its corners, but a face turned the other way is
// another face), whatever the faces' ids and the order of their lines, as
// other tools number them 1 to F in an order of their own. A mesh whose
// faces are all turned over (the same surface facing the other way) pairs
// too: the words that need its side tell it as facing inward. The second
// of two such meshes then takes the first's numbering (takeNumbering), so
// that a word that looks a face up by its id, or sums about a vertex, reads
// both alike.
//
// One exception, where the word allows it: an open regular grid (4 bw^2
// vertices numbered from 1, as Solid::generate_regular_sphere makes it)
// beside its closed grid (the two pole vertices 4 bw^2 + 1 and 4 bw^2 + 2
// added); the poles and the faces about them are left out of the comparison,
// and the faces off the poles are compared by their ids. Two closed grids of
// one bandwidth whose pole fans differ are compared likewise: the words that
// close a grid and the demons words draw the pole fans otherwise.
//
//   const MeshIds a = meshIds(map), b = meshIds(surface);
//   const std::string why = sharedIdsProblem(a, "'m.m'", b, "'s.m'", OpenGrid::First);
//   if (!why.empty()) ...  // "'m.m' has 3,094 vertices and 's.m' 4,076"
//   numberLike(surface, a);  // where the surface's faces are numbered otherwise

#include <string>
#include <vector>

namespace Tessary {

class Solid;

// The ids a mesh pairs by, kept apart from the mesh so that a mesh read,
// used and freed in turn (one of a list) can still be compared.
struct MeshIds {
  struct FaceCorners {
    int id;
    // As the face's line gives them, in its turning order (the corners a
    // face is created from); all 0 for a face without corners.
    int corner[3];
  };
  std::vector<int> vertices;       // ascending
  std::vector<FaceCorners> faces;  // by ascending id
  // Per vertex, in the order of `vertices`: the id of the face of the
  // halfedge it keeps (the last face read with it as a corner, where the
  // walks about the vertex start), 0 for a vertex of no face.
  std::vector<int> vertexFaces;
};

MeshIds meshIds(const Solid& mesh);

// Which of two paired meshes may be the open regular grid of the other's
// closed grid: the one whose ids the word looks up in the other.
enum class OpenGrid { Neither, First, Second, Either };

// What keeps `a` and `b` from pairing, written with the names given (each
// standing before its count or element), or "" when they pair: the two
// vertex counts ("A has 258 vertices and B 4,076"), the first vertex id
// one lacks, the two face counts, or the first face of `a` (by id) whose
// corners `b` has on no face, or only turned the other way from its other
// faces.
std::string sharedIdsProblem(const MeshIds& a, const std::string& aName, const MeshIds& b,
                             const std::string& bName, OpenGrid open = OpenGrid::Neither);

// The same vertex ids and the same faces as corners in their turning order
// (or every one turned over), whatever the faces' ids, order and first
// corners.
bool sameFaces(const MeshIds& a, const MeshIds& b);

// Numbered alike as well: each face id on the same corners from the same
// first one (or every one turned over from it).
bool sameNumbering(const MeshIds& a, const MeshIds& b);

// Gives `mesh`, whose faces are those of `model` (sameFaces), the model's
// numbering: its faces are made anew with the model's ids and first
// corners (turned over where all of its own are), in the model's id order,
// and each vertex's walks start at the face the model's start at. The mesh then is the one its
// vertex lines beside the model's face lines would read as; the strings of its faces and corners
// stay on their triangles, its vertices and edges (with their strings) are kept. Meant right after
// reading: the faces and halfedges must carry no traits.
void takeNumbering(Solid& mesh, const MeshIds& model);

// takeNumbering where `mesh` has the faces of `model` numbered otherwise;
// true when it did.
bool numberLike(Solid& mesh, const MeshIds& model);

}  // namespace Tessary

#endif
