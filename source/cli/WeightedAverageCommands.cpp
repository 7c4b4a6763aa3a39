#include "cli/WeightedAverageCommands.h"

namespace gyrant {

GroupWords weightedAverageWords() {
  // Usage texts shared by the words of a family.
  const UsageText averageEdgeWeightUsage = {
      fmt("usage: %s -average_edge_weight/-'-'2 [target image].img [input 1].m ... [input N].m "
          "[output].m\n"),
      line("\n-average_edge_weight -- smooth voting"),
      line("-average_edge_weight2 -- soft averaging")};

  const UsageText averageNmiWeightUsage = {
      fmt("argc = %i\n"),
      fmt("usage: %s -average_NMIweight(2)/-average_NMI_sp(2) [def target image 1].img ... "
          "[def target image N].img\n"),
      line("[template 1].img ... [template N].img [input 1].m ... [input N].m"),
      line("[deformed input 1].m ... [deformed input N].m [weighted average].m (sphere.m) "
           "(options)"),
      line("\n-average_NMIweight -- smooth voting"),
      line("-average_NMIweight2 -- soft averaging"),
      line("-average_NMI_sp(2) -- use spherical smoothing"),
      line("\noptions:\n -sigma (float) -- spherical smoothing\n -steps (int) -- laplacian "
           "smoothing "
           "steps"),
      line(" -threshold_from_best (float) -- zero out templates that are too far from the best"),
      line(" -use_single_best -- the best set of points comes from a single template "
           "(option -threshold_from_best)")};

  GroupWords w(CommandGroup::WeightedAverage);
  w.checked(87, "-average_edge_weight", 5, averageEdgeWeightUsage);
  w.checked(88, "-average_edge_weight2", 5, averageEdgeWeightUsage).family("-average_edge_weight");
  w.checked(89, "-average_NMIweight", 10, averageNmiWeightUsage);
  w.checked(90, "-average_NMIweight2", 10, averageNmiWeightUsage).family("-average_NMIweight");
  w.unchecked(91, "-average_NMI_sp").family("-average_NMIweight");
  w.unchecked(92, "-average_NMI_sp2").family("-average_NMIweight");
  return w;
}

}  // namespace gyrant
