#ifndef GYRANT_MESH_MESHEXCEPTIONS_H
#define GYRANT_MESH_MESHEXCEPTIONS_H

#include <exception>
#include <string>

namespace Tessary {

// A topology fault: an edge asked for a third halfedge, a missing halfedge on
// an accessor, an iterator advanced past its end. The message is kept by
// value, so the text need not outlive the throw.
class TopologyException : public std::exception {
 public:
  TopologyException() : message_("failed to satisfy the manifold constraints") {}
  explicit TopologyException(const char* message) : message_(message ? message : "") {}
  explicit TopologyException(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A mesh file that could not be created or written. `file()` names it, so a
// catcher can report which one.
class FException : public std::exception {
 public:
  FException() : message_("failed to open file") {}
  explicit FException(const char* message) : message_(message ? message : "") {}
  FException(std::string message, std::string file)
      : message_(std::move(message)), file_(std::move(file)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& file() const noexcept { return file_; }

 private:
  std::string message_;
  std::string file_;
};

}  // namespace Tessary

#endif
