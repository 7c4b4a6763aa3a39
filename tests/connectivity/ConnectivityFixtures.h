/*
 * Supplies connectivity tests with raw float files of a chosen length and a pair of
 * default-constructed meshes.
 */
#ifndef GYRANT_TESTS_CONNECTIVITY_FIXTURES_H
#define GYRANT_TESTS_CONNECTIVITY_FIXTURES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "connectivity/CC.h"
#include "mesh/Solid.h"
#include "support/TempFiles.h"

namespace conn {

using support::readFile;
using support::tempPath;
using support::writeFile;

// Floats keep the host's byte order, with no header; extra counts bytes, so two 4-byte values with
// extra 3 give 11 bytes.
inline void writeRecords(const std::string& path, const std::vector<float>& values,
                         std::size_t extra = 0) {
  // The explicit length keeps zero bytes within floats from ending the string.
  std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
  bytes.append(extra, '\0');
  writeFile(path, bytes);
}

// Two empty meshes: storage and analysis never look at them.
struct Meshes {
  Tessary::Solid right, left;
};

}  // namespace conn

#endif
