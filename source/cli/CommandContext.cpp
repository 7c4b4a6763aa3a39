/*
 * Reads the meshes of a command and makes sure that files declared as a pair really share their
 * vertex ids and faces. Each read goes through checkPairing, which compares the new mesh with the
 * partners read before it, ends the run on a mismatch, and otherwise brings both to one numbering.
 * The ids of each paired file are kept for the reads that follow, so the check works in whatever
 * order a handler reads its files.
 */
#include "cli/CommandContext.h"

#include <cstring>

#include "cli/CommandTable.h"
#include "core/RunEnd.h"

namespace gyrant {

// Working meshes are numbered from 1, their paths stored from 0. A file that cannot be read ends
// the run, so the returned mesh is always a loaded one.
Tessary::Solid& CommandContext::readMesh(int k, int i, bool renumber, int vertexOffset,
                                         int faceOffset) {
  Tessary::Solid& solid = mesh(k);
  if (!solid.read(args.str(i), renumber, vertexOffset, faceOffset)) Tessary::endRun(1);
  meshPaths.at(static_cast<std::size_t>(k - 1)) = args.str(i);
  checkPairing(solid, i);
  return solid;
}

// Reads into a mesh the caller owns. No path is recorded, so meshPath does not know it.
Tessary::Solid& CommandContext::readMeshInto(Tessary::Solid& mesh, int i) {
  if (!mesh.read(args.str(i), false, 0, 0)) Tessary::endRun(1);
  checkPairing(mesh, i);
  return mesh;
}

namespace {

bool named(const Param* p, const char* name) {
  return p != nullptr && p->name != nullptr && std::strcmp(p->name, name) == 0;
}

}  // namespace

void CommandContext::checkPairing(Tessary::Solid& mesh, int i) {
  const CommandSpec* command = args.command();
  const Param* p = args.declared(i);
  if (command == nullptr || p == nullptr) return;
  // Arguments are told to the user without the command word: place 2 is "argument 1".
  const auto argumentText = [this](int j) {
    return "argument " + std::to_string(j - 1) + " (" + args.declared(j)->name + ") '" +
           args.str(j) + "'";
  };
  bool paired = false;
  Tessary::MeshIds ids;
  for (const MeshPairing& pairing : command->signature.meshPairings) {
    const bool first = named(p, pairing.first), second = named(p, pairing.second);
    if (!first && !second) continue;
    // The ids are gathered once, and not at all for a file that no pairing names.
    if (!paired) ids = Tessary::meshIds(mesh);
    paired = true;
    const char* other = first ? pairing.second : pairing.first;
    const bool list = std::strcmp(pairing.first, pairing.second) == 0;
    for (PairedRead& read : pairedReads) {
      const int j = read.argument;
      if (j == i || !named(args.declared(j), other)) continue;
      // Told in the order of the line; the side that may be the open grid
      // goes with its file.
      const bool before = j < i;
      // The pairing names its sides in declared order, but the message follows the command line.
      // If the second side stands earlier there, First and Second are swapped; other settings hold
      // for either order.
      const bool earlierIsFirst = before ? !first : first;
      Tessary::OpenGrid open = pairing.open;
      if (!earlierIsFirst && open == Tessary::OpenGrid::First)
        open = Tessary::OpenGrid::Second;
      else if (!earlierIsFirst && open == Tessary::OpenGrid::Second)
        open = Tessary::OpenGrid::First;
      const std::string problem =
          before ? Tessary::sharedIdsProblem(read.ids, argumentText(j), ids, argumentText(i), open)
                 : Tessary::sharedIdsProblem(ids, argumentText(i), read.ids, argumentText(j), open);
      if (!problem.empty())
        Tessary::refuseInput("%s: %s\n", problem.c_str(),
                             pairing.how == Pairing::SurfaceAndMap
                                 ? "a surface and its map must share their vertex ids and faces"
                                 : "meshes compared vertex by vertex must share their vertex "
                                   "ids and faces");
      // The later on the line takes the numbering of the earlier.
      if (before) {
        // After renumbering, the ids are taken again, since later files are compared with them.
        if (Tessary::numberLike(mesh, read.ids)) ids = Tessary::meshIds(mesh);
      } else if (read.mesh != nullptr && Tessary::numberLike(*read.mesh, ids)) {
        read.ids = Tessary::meshIds(*read.mesh);
      }
      // The files of a list pair with its first.
      if (list) break;
    }
  }
  if (!paired) return;
  // One file of a name is kept: the first of a list, the one its other files
  // pair with.
  for (const PairedRead& read : pairedReads)
    if (named(args.declared(read.argument), p->name)) return;
  // The address is kept too: if a partner earlier on the line is read later, this mesh is
  // renumbered through it and must still exist.
  pairedReads.push_back({i, std::move(ids), &mesh});
}

// Points into the kept record. Null for an argument without a pairing, not yet read, or a later
// file of a list.
const Tessary::MeshIds* CommandContext::pairedIds(int i) const {
  for (const PairedRead& read : pairedReads)
    if (read.argument == i) return &read.ids;
  return nullptr;
}

// Finds the mesh by address, not by content; null if it is no working mesh or has no recorded
// path.
const char* CommandContext::meshPath(const Tessary::Solid* mesh) const {
  for (std::size_t k = 0; k < workingMeshes.size(); ++k)
    if (&workingMeshes[k] == mesh && !meshPaths[k].empty()) return meshPaths[k].c_str();
  return nullptr;
}

}  // namespace gyrant
