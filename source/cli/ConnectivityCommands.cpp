#include "cli/ConnectivityCommands.h"

namespace gyrant {

GroupWords connectivityWords() {
  // Usage texts shared by the words of a family.
  const UsageText ccUsage = {
      fmt("usage: %s -CC/-CC_bin [right hemi].m [left hemi].m [fibers].ucf "
          "[kernel out].(txt/raw) (input kernel).(txt/raw)\n")};

  const UsageText ccApproximateKernelUsage = {
      fmt("usage: %s -approximate_kernel/..._bin [input kernel].raw [networks R].txt "
          "[networks L].txt"),
      line(" [eignevals].raw [output kernel].raw [error out].txt (fibers1).ucf (fibers2).ucf")};

  GroupWords w(CommandGroup::Connectivity);
  w.checked(243, "-CC", 5, ccUsage);
  w.checked(244, "-CC_bin", 5, ccUsage).family("-CC");
  w.checked(245, "-CC_nl_only", 5, ccUsage).family("-CC");
  w.checked(246, "-CC_bin_nl_only", 5, ccUsage).family("-CC");
  w.checked(
      247, "-CC_match", 14,
      {fmt("usage: %s -CC_match [right hemi].m [left hemi].m [input R list1].txt "
           "[input L list1].txt\n"),
       line("[input R list 2].txt [input L list 2].txt [lambdas1].raw [lambdas2].raw "
            "[output R list 1].txt"),
       line("[output L list 1].txt [output R list 2].txt [output L list 2].txt "
            "[output weights].raw (options)"),
       line("options:"),
       line("-max_L2_diff (float, default = 1.7) - maximum allowed L2 difference for match to be "
            "considered"),
       line("-min_lambda_ratio (float, default = 0.7) - minimum allowed ratio of eignevalues for "
            "match to be considered"),
       line("-lambda1_match (file.raw) - original matched lambdas from first kernel"),
       line("-lambda2_match (file.raw) - original matched lambdas from second kernel")});
  w.unchecked(248, "-CC_clustering_coeff");
  w.unchecked(249, "-CC_clustering_coeff_bin").family("-CC_clustering_coeff");
  w.unchecked(250, "-CC_compute_connectedness");
  w.unchecked(251, "-CC_compute_connectedness_bin").family("-CC_compute_connectedness");
  w.checked(253, "-CC_approximate_kernel", 7, ccApproximateKernelUsage);
  w.checked(254, "-CC_approximate_kernel_bin", 7, ccApproximateKernelUsage)
      .family("-CC_approximate_kernel");
  w.checked(255, "-CC_test_kernel_multiply", 4,
            {fmt("usage: %s -CC_test_kernel_multiply [input kernel].raw [vector].raw "
                 "[vector out].raw")});
  return w;
}

}  // namespace gyrant
