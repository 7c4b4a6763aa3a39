#ifndef GYRANT_CORE_OUTPUTTARGET_H
#define GYRANT_CORE_OUTPUTTARGET_H

// Whether an output can be created where it is named, told before a command
// does any work: a run of minutes should not end in "can't write".
//
// The rule is the one OutputFile writes by: a regular file is made beside its
// target and renamed into place, so the target's folder must exist and be
// writable; a target that exists and is not a regular file (/dev/stdout, a
// pipe) is written straight through and needs nothing of its folder.

#include <string>

namespace Tessary {

// Empty when `path` can be written; else why not, for a message: "it is a
// folder", "'a' does not exist", "'a' is not a folder", "the folder 'a' is
// not writable".
std::string checkOutputTarget(const std::string& path);

}  // namespace Tessary

#endif
