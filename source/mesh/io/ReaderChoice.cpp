#include "mesh/io/ReaderChoice.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "core/Compression.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "core/TextBytes.h"
#include "core/TextFields.h"
#include "mesh/Solid.h"
#include "mesh/io/MeshReading.h"

namespace Tessary {

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The letters after the last dot of the path's last component, lower-cased;
// "" when it has none.
std::string extensionOf(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  return dot ? lowerCase(dot + 1) : std::string();
}

// Formats other tools keep surfaces in, by the extension they are given.
struct UnreadFormat {
  const char* extension;
  const char* name;
};
constexpr UnreadFormat kUnreadFormats[] = {
    {"stl", "STL"},        {"vtk", "VTK"},   {"vtp", "VTK PolyData (.vtp)"},
    {"vtu", "VTK (.vtu)"}, {"gii", "GIfTI"}, {"wrl", "VRML"},
    {"x3d", "X3D"},        {"mz3", "MZ3"},   {"dae", "COLLADA"},
    {"3ds", "3DS"},        {"fbx", "FBX"},   {"gltf", "glTF"},
    {"glb", "glTF"},       {"msh", "Gmsh"},  {"mesh", "Medit"},
    {"xdmf", "XDMF"},      {"xmf", "XDMF"},
};

// Formats known by their first bytes, whatever the file's name.
struct UnreadSignature {
  const char* start;
  const char* name;
};
constexpr UnreadSignature kUnreadSignatures[] = {
    {"$MeshFormat", "Gmsh"},
    {"MeshVersionFormatted", "Medit"},
    {"solid ", "STL"},
};

std::string unreadText(const char* path, const char* name) {
  return fileCause(path, std::string(name) + " is not read: meshes are .m, .ply, .off, .obj, .byu");
}

// Why the file's first bytes are no mesh this reader reads, or "": a
// compressed file, a format of another tool known by its start (an XDMF
// file by its root element among its first lines), or bytes that are no
// text (UTF-16, binary data: core/TextBytes.h; a binary PLY is told by its
// reader). Nothing is said of a file that cannot be opened: its reader
// says it.
std::string foreignStartOf(const char* path) {
  std::FILE* file = openInputFile(path, "rb");
  if (file == nullptr) return std::string();
  unsigned char head[512];
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (const char* how = compressionOfBytes(head, got)) return compressedText(path, how);
  const std::string_view text(reinterpret_cast<const char*>(head), got);
  const std::size_t first = text.find_first_not_of(" \t\r\n", byteOrderMarkLength(text));
  if (first == std::string_view::npos) return std::string();
  const char* name = nullptr;
  for (const UnreadSignature& s : kUnreadSignatures)
    if (text.compare(first, std::strlen(s.start), s.start) == 0) name = s.name;
  if ((text.compare(first, 5, "<?xml") == 0 || text.compare(first, 5, "<Xdmf") == 0) &&
      text.find("<Xdmf") != std::string_view::npos)
    name = "XDMF";
  if (name != nullptr) return unreadText(path, name);
  if (text.compare(first, 3, "ply") == 0) return std::string();
  return notTextProblem(head, got, got < sizeof head, path);
}

// A BYU file starts with its counts; .m text (which every word writes,
// whatever the output's name) with a keyword or a comment.
bool startsWithANumber(const std::string& text) {
  const std::size_t at = text.find_first_not_of(" \t\r\n\v\f", byteOrderMarkLength(text));
  return at != std::string::npos && (std::isdigit(static_cast<unsigned char>(text[at])) ||
                                     text[at] == '-' || text[at] == '+' || text[at] == '.');
}

}  // namespace

std::optional<bool> readForeignMesh(Solid& mesh, const char* path) {
  // A compressed name is told before the extension under it is looked at.
  if (const char* how = compressionOfName(path)) {
    tellInputProblem("%s\n", compressedText(path, how).c_str());
    return false;
  }
  const std::string extension = extensionOf(path);
  for (const UnreadFormat& format : kUnreadFormats) {
    if (extension != format.extension) continue;
    tellInputProblem("%s\n", unreadText(path, format.name).c_str());
    return false;
  }
  const std::string start = foreignStartOf(path);
  if (!start.empty()) {
    tellInputProblem("%s\n", start.c_str());
    return false;
  }
  const size_t length = std::strlen(path);
  if (length < 3) return std::nullopt;
  // By the last three letters, in either case.
  const std::string last3 = lowerCase(path + length - 3);
  if (last3 == "ply") return mesh.readPLY_NM(path);
  if (last3 == "off") return mesh.readOFF(path);
  if (last3 == "obj") return mesh.readOBJ(path);
  if (last3 == "byu") {
    std::string text;
    if (!readMeshFile(path, text)) return false;
    if (!startsWithANumber(text)) return std::nullopt;
    std::istringstream in(text);
    return mesh.readBYU(in, path);
  }
  return std::nullopt;
}

}  // namespace Tessary
