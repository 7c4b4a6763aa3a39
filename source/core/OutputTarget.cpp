#include "core/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Tessary {

namespace {

// The folder a path names its file in ("." for a bare name).
std::string folderOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// The first folder on the way to `folder` that is missing or is not a
// folder, with what is wrong with it; empty when the whole way is there.
std::string brokenStep(const std::string& folder) {
  std::string step;
  std::size_t at = 0;
  while (at != std::string::npos) {
    const std::size_t next = folder.find('/', at + 1);
    step = folder.substr(0, next);
    at = next;
    if (step.empty()) continue;  // the root
    struct stat st {};
    if (::stat(step.c_str(), &st) != 0) return "'" + step + "' does not exist";
    if (!S_ISDIR(st.st_mode)) return "'" + step + "' is not a folder";
  }
  return "";
}

}  // namespace

std::string checkOutputTarget(const std::string& path) {
  if (path.empty()) return "an empty name is no file";
  struct stat st {};
  std::string folder = folderOf(path);
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "";
    // The file replaced is the one a link leads to, in that one's folder.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) folder = folderOf(resolved);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return "";  // left to the writer, whose message says what the system says
  }
  const std::string broken = brokenStep(folder);
  if (!broken.empty()) return broken;
  if (path.back() == '/') return "it is a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "the folder '" + folder + "' is not writable";
  }
  return "";
}

}  // namespace Tessary
