#include "cli/SphereSamplingSupport.h"

#include <cstdio>

#include "core/RunEnd.h"

namespace gyrant {

void checkGridEntries(int count, int bw, const char* path) {
  if (count > gridEntries(bw))
    Tessary::failRun(1, stdout, "%s holds %d vertices, more than the %d entries of bandwidth %d\n",
                     path, count, gridEntries(bw), bw);
}

}  // namespace gyrant
