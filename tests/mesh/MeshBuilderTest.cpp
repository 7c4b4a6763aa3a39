#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "MeshFixtures.h"
#include "mesh/MeshBuilder.h"

namespace meshBuilderTest {

using namespace Tessary;

namespace {

// The structure of a mesh down to which element object sits where: vertices
// and faces in walk order (positions tell repeated ids apart), corners in
// creation order, edge slots, vertex halfedges.
std::string structure(const Solid& mesh, bool vertexHalfedges = true) {
  std::ostringstream os;
  auto who = [](const Vertex* v) {
    std::ostringstream s;
    s << v->id << "@" << v->point.x;
    return s.str();
  };
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    os << "V " << who(v) << " [" << v->string << "] in ";
    if (vertexHalfedges && v->halfedge())
      os << who(v->halfedge()->source()) << "->" << v->halfedge()->face()->id;
    os << "\n";
  }
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face* f = it.value();
    os << "F " << f->id;
    HalfEdge* h = f->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) os << " " << who(h->target());
    os << "\n";
  }
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    const Edge* e = it.value();
    os << "E " << e->vertex(0) << "," << e->vertex(1);
    for (int s = 0; s < 2; ++s) {
      const HalfEdge* h = e->halfedge(s);
      if (h) os << " " << who(h->source()) << ">" << who(h->target()) << "/" << h->face()->id;
    }
    os << "\n";
  }
  return os.str();
}

struct V {
  int id;
  double x;
};
struct F {
  int id, a, b, c;
};

// The same vertices and faces through createVertex/createFace and through
// the builder give the same mesh, whatever the order of the ids, with repeated
// ids and into a mesh that already holds elements.
TEST(MeshBuilder, SameMeshAsCreateVertexAndCreateFace) {
  struct Case {
    const char* name;
    std::vector<V> before;  // already in the mesh
    std::vector<V> vertices;
    std::vector<F> faces;
  };
  const Case cases[] = {
      {"sorted", {}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{1, 1, 2, 3}, {2, 1, 3, 4}}},
      {"unsorted", {}, {{9, 1}, {2, 2}, {5, 3}, {-4, 4}}, {{8, 9, 2, 5}, {3, 9, 5, -4}}},
      {"repeated vertex id",
       {},
       {{1, 1}, {2, 2}, {3, 3}, {2, 4}, {5, 5}},
       {{1, 1, 2, 3}, {2, 3, 2, 5}, {3, 5, 2, 1}}},
      {"repeated face id", {}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{7, 1, 2, 3}, {7, 1, 3, 4}}},
      {"into a non-empty mesh", {{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}, {{1, 1, 2, 3}, {2, 2, 4, 3}}},
      {"clashing with the mesh", {{1, 1}, {2, 2}}, {{2, 9}, {3, 3}}, {{1, 1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid plain, built;
    for (Solid* m : {&plain, &built})
      for (const V& v : c.before) m->createVertex(v.id)->point.x = v.x;
    std::vector<Vertex*> plainV, builtV;
    {
      MeshBuilder builder(built);
      for (const V& v : c.vertices) {
        Vertex* p = plain.createVertex(v.id);
        p->point.x = v.x;
        plainV.push_back(p);
        builtV.push_back(builder.vertex(v.id, Point(v.x, 0, 0)));
      }
      // The same corner objects on both sides: with repeated ids, the one
      // idVertex finds in the plain mesh and its twin in the built one.
      auto twinOf = [&](int id) {
        Vertex* p = plain.idVertex(id);
        for (size_t i = 0; i < plainV.size(); ++i)
          if (plainV[i] == p) return builtV[i];
        return builder.findVertex(id);  // already in the mesh before
      };
      for (const F& f : c.faces) {
        int ids[3] = {f.a, f.b, f.c};
        Vertex* corners[3] = {twinOf(f.a), twinOf(f.b), twinOf(f.c)};
        plain.createFace(ids, f.id);
        builder.face(corners[0], corners[1], corners[2], f.id);
      }
    }  // the destructor finishes
    EXPECT_EQ(structure(built), structure(plain));
    EXPECT_EQ(built.numVertices(), plain.numVertices());
    EXPECT_EQ(built.numEdges(), plain.numEdges());
    EXPECT_EQ(built.numFaces(), plain.numFaces());
    MeshCheckOptions options;
    options.boundaryFlags = false;
    std::string report;
    EXPECT_TRUE(meshIsSound(built, &report, options)) << report;
  }
}

TEST(MeshBuilder, LookupsBeforeFinish) {
  Solid mesh;
  mesh.createVertex(100);
  MeshBuilder builder(mesh);
  Vertex* a = builder.vertex(1, Point());
  Vertex* b = builder.vertex(2, Point());
  Vertex* c = builder.vertex(3, Point());
  EXPECT_EQ(builder.findVertex(2), b);
  EXPECT_EQ(builder.findVertex(100), mesh.idVertex(100));
  EXPECT_EQ(builder.findVertex(7), nullptr);
  Face* f = builder.face(a, b, c, 1);
  EXPECT_EQ(builder.findEdge(c, a), f->halfedge()->edge());
  EXPECT_EQ(builder.findEdge(a, builder.findVertex(100)), nullptr);
  // A third halfedge on a side: refused with nothing changed.
  Vertex* d = builder.vertex(4, Point());
  builder.face(b, a, d, 2);
  testing::internal::CaptureStdout();
  EXPECT_THROW(builder.face(a, b, builder.findVertex(100), 3), TopologyException);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "edge 2 1 already has two halfedges\n");
  builder.finish();
  EXPECT_EQ(mesh.numFaces(), 2);
  EXPECT_EQ(mesh.numEdges(), 5);
  EXPECT_EQ(builder.findEdge(a, b), mesh.idEdge(1, 2));
  MeshCheckOptions options;
  options.boundaryFlags = false;
  std::string report;
  EXPECT_TRUE(meshIsSound(mesh, &report, options)) << report;
}

// Large shuffled files read into balanced trees with the right walk order.
TEST(MeshBuilder, ShuffledFileReadsLikeSortedOne) {
  Solid torus;
  meshtest::buildTorus(torus, 30, 20);
  const std::string path = meshtest::tempPath("torus.m");
  torus.write(path.c_str());
  std::string text = meshtest::readFile(path);
  std::vector<std::string> vertexLines, faceLines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Vertex", 0) == 0) vertexLines.push_back(line);
    if (line.rfind("Face", 0) == 0) faceLines.push_back(line);
  }
  std::mt19937 rng(7);
  std::shuffle(vertexLines.begin(), vertexLines.end(), rng);
  std::shuffle(faceLines.begin(), faceLines.end(), rng);
  std::string shuffled;
  for (const auto& l : vertexLines) shuffled += l + "\n";
  for (const auto& l : faceLines) shuffled += l + "\n";
  const std::string shuffledPath = meshtest::tempPath("shuffled.m");
  meshtest::writeFile(shuffledPath, shuffled);

  Solid sorted, fromShuffled;
  ASSERT_TRUE(sorted.read(path.c_str()));
  ASSERT_TRUE(fromShuffled.read(shuffledPath.c_str()));
  meshtest::expectSound(sorted);
  meshtest::expectSound(fromShuffled);
  EXPECT_EQ(structure(sorted), structure(torus));
  // A vertex's halfedge comes from the last face made around it, which
  // depends on the order of the Face lines; nothing else does.
  EXPECT_EQ(structure(fromShuffled, false), structure(sorted, false));
}

// Copying into a mesh whose ids overlap: the copied faces use the copied
// vertices, which walk before the vertices of the same id already there.
TEST(MeshBuilder, CopyIntoAMeshWithOverlappingIds) {
  Solid a, b;
  meshtest::build(a, 3, {{1, 1, 2, 3}});
  for (AVL::TreeIterator<Vertex> it(a.vertices); !it.end(); ++it) it.value()->point.x += 100;
  meshtest::build(b, 5, {{5, 2, 4, 5}});  // no edge with the same ends as one of a's
  a.copy(b);
  EXPECT_EQ(b.numVertices(), 8);
  EXPECT_EQ(b.numFaces(), 2);
  std::vector<double> xs;
  for (AVL::TreeIterator<Vertex> it(b.vertices); !it.end(); ++it) xs.push_back(it.value()->point.x);
  EXPECT_EQ(xs, (std::vector<double>{101, 1, 102, 2, 103, 3, 4, 5}));
  HalfEdge* h = b.idFace(1)->halfedge();
  for (int i = 0; i < 3; ++i, h = h->next()) EXPECT_GT(h->target()->point.x, 100);
  MeshCheckOptions options;
  options.boundaryFlags = false;
  std::string report;
  EXPECT_TRUE(meshIsSound(b, &report, options)) << report;
}

// Repeated ids in the source: every face keeps its own corner objects.
TEST(MeshBuilder, CopyKeepsCornersOfRepeatedIds) {
  Solid a;
  for (int i = 1; i <= 5; ++i) a.createVertex(i)->point.x = i;
  Vertex* second3 = a.createVertex(3);
  second3->point.x = 33;
  int f1[3] = {1, 2, 4};
  a.createFace(f1, 1);
  // Face 2 uses the second vertex 3, through the corner-object form.
  a.createFace(a.idVertex(4), a.idVertex(2), second3, 2);
  Solid b;
  a.copy(b);
  // Made in a's walk order, the two vertices 3 walk the other way round in b.
  std::vector<double> xs;
  for (AVL::TreeIterator<Vertex> it(b.vertices); !it.end(); ++it) xs.push_back(it.value()->point.x);
  EXPECT_EQ(xs, (std::vector<double>{1, 2, 3, 33, 4, 5}));
  std::string report;
  EXPECT_TRUE(meshIsSound(b, &report)) << report;
  EXPECT_EQ(b.idFace(2)->halfedge()->target()->point.x, 4);
  EXPECT_EQ(b.idFace(2)->halfedge()->prev()->target()->point.x, 33);
}

}  // namespace

}  // namespace meshBuilderTest
