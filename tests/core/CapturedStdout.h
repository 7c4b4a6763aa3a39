#ifndef GYRANT_TESTS_CORE_CAPTUREDSTDOUT_H
#define GYRANT_TESTS_CORE_CAPTUREDSTDOUT_H

// EXPECT_EXIT_PRINTING and the other output snapshots live in tests/support.
#include "support/Snapshots.h"

#endif
