#ifndef GYRANT_CORE_WHOLEFILE_H
#define GYRANT_CORE_WHOLEFILE_H

#include <string>
#include <vector>

namespace Tessary {

// The whole of a file in memory, in place of what `contents` held; false when
// the file cannot be opened or read (errno tells why), or is refused by
// checkInputFile (which then says why on standard error).
bool readWholeFile(const char* path, std::string& contents);
bool readWholeFile(const char* path, std::vector<unsigned char>& contents);

}  // namespace Tessary

#endif
