#ifndef GYRANT_CORE_FILEEXTENSIONS_H
#define GYRANT_CORE_FILEEXTENSIONS_H

// The extensions that name a kind or format of file, and what each names, for
// the writers' check of an output's name (cli/FileKinds.h has which kind may
// carry which). Header only: the stand-alone programs name their outputs'
// extensions the same way.

#include <cctype>
#include <cstring>
#include <string>

namespace Tessary {

struct KnownExtension {
  const char* letters;  // lower case, without the dot
  const char* meaning;
};

inline constexpr KnownExtension kKnownExtensions[] = {
    {"m", "a .m mesh"},
    {"byu", "a BYU mesh"},
    {"ply", "a PLY mesh"},
    {"off", "an OFF mesh"},
    {"obj", "an OBJ mesh or polygon object"},
    {"ucf", "a curve set"},
    {"raw", "a raw array"},
    {"hdr", "an Analyze image"},
    {"img", "an Analyze image"},
    {"nii", "a NIfTI image"},
    {"nii.gz", "a compressed NIfTI image"},
    {"air", "an AIR record"},
    {"lmw", "a landmark-warp file"},
    {"bmp", "a BMP image"},
    {"npy", "a NumPy array"},
};

// The known extension `path` carries, lower-cased and without its dot
// ("nii.gz" for a compressed NIfTI image), or "" for none. The extension is
// what follows the last dot of the path's last name; a leading dot marks a
// hidden file, not an extension.
inline std::string knownExtensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : leaf) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (leaf.size() > 7 && leaf.compare(leaf.size() - 7, 7, ".nii.gz") == 0) return "nii.gz";
  const std::size_t dot = leaf.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  const std::string letters = leaf.substr(dot + 1);
  for (const KnownExtension& e : kKnownExtensions)
    if (letters == e.letters) return letters;
  return "";
}

// What a known extension names: "a .m mesh", "a curve set", ...; "" for
// another.
inline const char* knownExtensionMeaning(const std::string& extension) {
  for (const KnownExtension& e : kKnownExtensions)
    if (extension == e.letters) return e.meaning;
  return "";
}

}  // namespace Tessary

#endif
