#include "cli/CurveOnMeshCommands.h"

namespace gyrant {

GroupWords curveOnMeshWords() {
  // Usage texts shared by the words of a family.
  const UsageText projectCurveUsage = {
      fmt("usage: %s -project_curve [mesh].m [ucf].ucf [output mesh].m (resample ratio)\n")};

  const UsageText segmentByCurveUsage = {
      fmt("usage: %s -segment_by_curve [bandwidth] [mesh].(m,ply,off) [curve].ucf [mask].raw\n")};

  GroupWords w(CommandGroup::CurveOnMesh);
  w.checked(31, "-ucf2landmarks", 4,
            {fmt("usage: %s -ucf2landmarks [mesh].m [ucf].ucf [patch radii].txt "
                 "[output].txt\n")});
  w.checked(32, "-project_curve", 4, projectCurveUsage);
  w.checked(33, "-project_curve2", 4, projectCurveUsage).family("-project_curve");
  w.checked(36, "-anchors2curve", 4,
            {fmt("usage: %s -anchors2curve [bw] [mesh w/anchors].m "
                 "[curve w anchors].ucf\n")});
  w.checked(37, "-project_landmarks", 5,
            {fmt("usage: %s -project_landmarks [standard landmarks].ucf "
                 "[standard mesh].m [new mesh].m [output].ucf\n")});
  w.checked(40, "-seed_random_landmarks", 3,
            {fmt("usage: %s -seed_random_landmarks [mesh].m [landmarks].ucf "
                 "(landmark number, min = 8)\n")});
  w.checked(42, "-segment_by_curve", 5, segmentByCurveUsage);
  w.checked(43, "-segment_by_curve2", 5, segmentByCurveUsage).family("-segment_by_curve");
  w.checked(203, "-closest_verts_to_curve", 4,
            {fmt("usage: %s -closest_verts_to_curve [mesh].m [ucf].ucf "
                 "[index output].txt\n")});
  return w;
}

}  // namespace gyrant
