#ifndef GYRANT_CLI_COMMANDCONTEXT_H
#define GYRANT_CLI_COMMANDCONTEXT_H

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "cli/Args.h"
#include "mesh/SharedIds.h"
#include "mesh/Solid.h"

namespace gyrant {

// What every command body works on; it lives for the whole run.
struct CommandContext {
  CommandContext(int argc, char** argv) : args(argc, argv) {}

  Args args;

  // The eight working meshes, made empty before anything else and destroyed
  // 8 down to 1 when the run returns (std::array destroys back to front).
  std::array<Tessary::Solid, 8> workingMeshes;

  // Working mesh k, 1 to 8.
  Tessary::Solid& mesh(int k) { return workingMeshes.at(static_cast<std::size_t>(k - 1)); }

  // Fills working mesh k from the mesh file named by argument i. A file that
  // cannot be read has already been reported by the reader; the run then ends
  // with status 1 before anything is written. A mesh the word pairs with
  // another by their ids (Signature::meshPairings) is checked against the
  // other once both are read (checkPairing).
  Tessary::Solid& readMesh(int k, int i, bool renumber = false, int vertexOffset = 0,
                           int faceOffset = 0);
  // The same for a mesh of the command's own.
  Tessary::Solid& readMeshInto(Tessary::Solid& mesh, int i);

  // For the mesh of argument i, read by the body another way: when the word
  // pairs it with a mesh argument already read, the two must share their
  // vertex ids and faces (mesh/SharedIds.h), or the run ends naming both in
  // the order of the line ("gyrant -regularsample: argument 2 (spherical
  // map) 't.m' has 3,094 vertices and argument 3 (surface) 'c.m' 4,076: a
  // surface and its map must share their vertex ids and faces"). Where
  // their faces are numbered otherwise, the one later on the line takes the
  // numbering of the one before it (mesh/SharedIds.h takeNumbering), read
  // first or not, so that the run gives what it gives on two files numbered
  // alike. Its ids are kept for the meshes read after it (of a list, those
  // of its first file, which the others pair with); `mesh` must stay while
  // a mesh of the pair may still be read.
  void checkPairing(Tessary::Solid& mesh, int i);

  // The ids kept for the paired mesh of argument i (checkPairing), the
  // numbering the files read again by a word's own routine take; null when
  // none is kept.
  const Tessary::MeshIds* pairedIds(int i) const;

  // The file a working mesh was last read from by readMesh; null for any
  // other mesh.
  const char* meshPath(const Tessary::Solid* mesh) const;

 private:
  std::array<std::string, 8> meshPaths;
  // The paired mesh arguments read so far: their ids, and the mesh read,
  // which takes the numbering of a mesh before it on the line read later.
  struct PairedRead {
    int argument;
    Tessary::MeshIds ids;
    Tessary::Solid* mesh;
  };
  std::vector<PairedRead> pairedReads;
};

}  // namespace gyrant

#endif
