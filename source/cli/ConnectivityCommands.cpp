#include "cli/ConnectivityCommands.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "connectivity/CC.h"
#include "core/ArrayFiles.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/RawFormat.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "curves/ucfmesh.h"
#include "spheremap/RegularAttribute.h"

namespace gyrant {

using Tessary::CC;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::ucfmesh;

namespace {

constexpr int kBw = CC::kBw;
// One hemisphere's grid values and its two pole values.
constexpr int kGridValues = CC::kHemi + 2;

// The kernel object of the words that read their kernel from a file: the
// regular sphere of bandwidth `bw` in working mesh 1 stands for both
// hemispheres (the kernel never looks at them).
std::unique_ptr<CC> kernelOnSphere(CommandContext& context, int bw) {
  Solid& sphere = context.mesh(1);
  sphere.generate_regular_sphere(bw, 0, 0);
  return std::make_unique<CC>(&sphere, &sphere);
}

// A kernel file the words can use: a binary one of whole 12-byte records, and
// at least one entry. An empty or cut file is one whose writing failed; read
// as it stands it would give all-zero results.
constexpr const char* kBinaryKernelText =
    "a binary kernel (12-byte records: two ids and a weight, as 32-bit floats)";

// The records a binary kernel's ids are checked in before it is read.
constexpr std::size_t kCheckedRecords = 1024;

// A file of another format given as a binary kernel would be read as
// records: text (a text kernel, a list), an image, a mesh, a compressed
// stream by its first bytes; an array of values by its first records, whose
// ids the writer stores as whole numbers.
void requireBinaryKernel(OpenFile& file, const char* path) {
  const std::string format = Tessary::rawFormatProblem(file.get(), path, kBinaryKernelText);
  if (!format.empty()) Tessary::refuseInput("%s\n", format.c_str());
  std::vector<float> records(3 * kCheckedRecords);
  const std::size_t got = std::fread(records.data(), sizeof(float), records.size(), file.get()) / 3;
  for (std::size_t k = 0; k < got; ++k)
    for (std::size_t at = 0; at < 2; ++at) {
      const float id = records[3 * k + at];
      if (!std::isfinite(id) || id == std::trunc(id)) continue;
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", static_cast<double>(id));
      Tessary::refuseInput(
          "%s\n", Tessary::fileCause(path, "record " + std::to_string(k) + " holds id " + shown +
                                               ", not a whole number: not " + kBinaryKernelText)
                      .c_str());
    }
}

void readKernel(CC& cc, const char* path, bool binary) {
  if (binary) {
    OpenFile file = openFile(path, "rb");
    requireBinaryKernel(file, path);
    if (fseeko(file.get(), 0, SEEK_END) != 0) Tessary::refuseInput("can't read %s\n", path);
    const off_t bytes = ftello(file.get());
    if (bytes < 0) Tessary::refuseInput("can't read %s\n", path);
    if (bytes % 12 != 0)
      Tessary::refuseInput("kernel file %s ends in a partial record of %d bytes\n", path,
                           static_cast<int>(bytes % 12));
  }
  const int before = cc.entry_count();
  if (binary)
    cc.read_kernel_bin(path);
  else
    cc.read_kernel(path);
  if (cc.entry_count() == before) Tessary::refuseInput("kernel file %s holds no entries\n", path);
}

void writeKernel(CC& cc, const char* path, bool binary) {
  if (binary)
    cc.print_kernel_bin(path);
  else
    cc.print_kernel(path);
}

// The kernel's ids are the vertex ids of both hemispheres, and fibre ends
// found in a hemisphere's faces are carried to the same faces of the closed
// regular sphere: any other mesh would be read as if it were one.
void requireHemisphere(const Solid& mesh, const char* path) {
  requireRegularSphereMesh(mesh, path, kBw, RegularSphereForm::Closed,
                           "the connectivity words work");
}

int fibreCount(const char* path) {
  ucfmesh fibres;
  fibres.Read_contours(path, false);
  return fibres.levels;
}

// The ratio of two fibre counts that scales a kernel; a second file without
// fibres has no ratio.
double fibreRatio(const char* first, const char* second) {
  const int a = fibreCount(first);
  const int b = fibreCount(second);
  if (b <= 0) Tessary::refuseInput("fibre file %s holds no fibres\n", second);
  return static_cast<double>(a) / b;
}

// Grid values with their pole values set, written as one raw file.
void writeGridArray(std::vector<float>& values, const char* path) {
  reset_pole_vals(values.data(), kBw);
  writeRawFile(path, values);
}

int runCC(CommandContext& context) {
  Args& args = context.args;
  // The "_bin" words read and write binary kernels.
  const bool binary = commandIs(context, "-CC_bin") || commandIs(context, "-CC_bin_nl_only");
  const bool nlOnly = commandIs(context, "-CC_nl_only") || commandIs(context, "-CC_bin_nl_only");
  Solid& right = context.readMesh(1, 2);
  requireHemisphere(right, args.str(2));
  Solid& left = context.readMesh(2, 3);
  requireHemisphere(left, args.str(3));
  ucfmesh fibres;
  fibres.Read_contours(args.str(4), false);
  CC cc(&right, &left, &fibres);
  cc.process_volume();
  cc.alloc_facegrids();
  if (args.count() > 6) {
    // Completes the given long-range kernel with the within-hemisphere part.
    readKernel(cc, args.str(6), binary);
    cc.compute_fiber_crossings();
    cc.auto_kernel2();
  } else {
    // The long-range part from every fibre; the plain words add the
    // within-hemisphere part.
    cc.compute_fiber_crossings();
    cc.compute_kernel2();
    if (!nlOnly) cc.auto_kernel2();
  }
  writeKernel(cc, args.str(5), binary);
  return 0;
}

int runClusteringCoeff(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  const bool binary = commandIs(context, "-CC_clustering_coeff_bin");
  std::unique_ptr<CC> cc = kernelOnSphere(context, kBw);
  readKernel(*cc, args.str(2), binary);
  std::vector<float> binR(kGridValues), binL(kGridValues), wR(kGridValues), wL(kGridValues),
      sR(kGridValues), sL(kGridValues);
  double scale = 1.0;
  if (args.count() > 8) scale = fibreRatio(args.str(7), args.str(8));
  cc->compute_nodal_measures(binR.data(), binL.data(), wR.data(), wL.data(), sR.data(), sL.data(),
                             scale);
  writeGridArray(binR, args.str(3));
  writeGridArray(binL, args.str(4));
  writeGridArray(wR, args.str(5));
  writeGridArray(wL, args.str(6));
  return 0;
}

int runComputeConnectedness(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  const bool binary = commandIs(context, "-CC_compute_connectedness_bin");
  std::unique_ptr<CC> cc = kernelOnSphere(context, kBw);
  readKernel(*cc, args.str(2), binary);
  std::vector<float> sR(kGridValues), sL(kGridValues);
  double scale = 1.0;
  if (args.count() > 6) scale = fibreRatio(args.str(5), args.str(6));
  cc->compute_connectedness(sR.data(), sL.data(), scale);
  writeGridArray(sR, args.str(3));
  writeGridArray(sL, args.str(4));
  return 0;
}

int runTestKernelMultiply(CommandContext& context) {
  Args& args = context.args;
  std::unique_ptr<CC> cc = kernelOnSphere(context, 4);
  readKernel(*cc, args.str(2), true);
  OpenFile in = openFile(args.str(3), "rb");
  const std::size_t n = rawValueCount(in);
  // The product covers every id of the kernel.
  if (n != static_cast<std::size_t>(CC::kIds))
    Tessary::refuseInput("vector file %s holds %zu values, not %i\n", args.str(3), n, CC::kIds);
  std::vector<float> vec = readFloats(in, n);
  std::vector<float> out(n, 0.0f);
  std::printf("N = %i\n", static_cast<int>(n));
  std::printf("8*bw*bw = %i\n", 8 * 4 * 4);
  cc->vector_kernel_product(vec.data(), out.data());
  writeRawFile(args.str(4), out);
  return 0;
}

// Network files are one hemisphere's grid values (poles optional); the pair
// read from two lists spans every kernel id. The first listed file decides
// the width of all, so it must hold one hemisphere.
void requireNetworkWidth(const char* listPath) {
  std::ifstream list;
  if (!Tessary::openInputStream(list, listPath))
    Tessary::refuseInput("can't open %s\n", Tessary::openCause(listPath, errno).c_str());
  const std::string text{std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>()};
  if (list.bad()) Tessary::refuseInput("can't read %s\n", listPath);
  const std::vector<std::string> names = checkedListNames(listPath, text);
  // Without a network there is nothing to approximate or measure.
  if (names.empty()) Tessary::refuseInput("network list %s names no files\n", listPath);
  const std::string& first = names.front();
  OpenFile file = openFile(first.c_str(), "rb");
  const std::size_t n = rawValueCount(file);
  if (n < static_cast<std::size_t>(CC::kHemi))
    Tessary::refuseInput("network file %s holds %zu values, fewer than %i\n", first.c_str(), n,
                         CC::kHemi);
}

// Networks (one per entry of the two lists) and their count.
struct Networks {
  float** arrays = nullptr;
  int count = 0;
  Networks(const char* listR, const char* listL) {
    requireNetworkWidth(listR);
    requireNetworkWidth(listL);
    arrays = read_array_double_list(listR, listL, count, 0);
  }
  ~Networks() {
    for (int i = 0; i < count; ++i) delete[] arrays[i];
    delete[] arrays;
  }
  Networks(const Networks&) = delete;
  Networks& operator=(const Networks&) = delete;
};

std::vector<float> readValues(const char* path) {
  int n = 0;
  float* values = read_array(path, n);
  std::vector<float> out(values, values + n);
  delete[] values;
  return out;
}

int runApproximateKernel(CommandContext& context) {
  Args& args = context.args;
  const bool binary = commandIs(context, "-CC_approximate_kernel_bin");
  int f1 = 1, f2 = 1;
  if (args.count() > 9) {
    f1 = fibreCount(args.str(8));
    f2 = fibreCount(args.str(9));
    if (f2 <= 0) Tessary::refuseInput("fibre file %s holds no fibres\n", args.str(9));
  }
  std::unique_ptr<CC> cc = kernelOnSphere(context, kBw);
  readKernel(*cc, args.str(2), binary);
  Networks networks(args.str(3), args.str(4));
  const std::vector<float> lambdas = readValues(args.str(5));
  if (lambdas.empty()) Tessary::refuseInput("eigenvalue file %s holds no values\n", args.str(5));
  const int n = std::min(networks.count, static_cast<int>(lambdas.size()));
  const Point errors = cc->approximate_kernel(networks.arrays, lambdas.data(), n, f1, f2);
  writeKernel(*cc, args.str(6), binary);
  OpenFile out = openFile(args.str(7), "w");
  std::fprintf(out.get(), "%lf, %lf\n", errors.x, errors.y);
  out.close();
  return 0;
}

int runMatch(CommandContext& context) {
  Args& args = context.args;
  float maxL2 = 1.7f, minRatio = 0.7f;
  const char* lambda1File = nullptr;
  const char* lambda2File = nullptr;
  if (const int at = args.lastOption("-max_L2_diff"); at >= 0)
    maxL2 = static_cast<float>(args.real(at + 1));
  if (const int at = args.lastOption("-min_lambda_ratio"); at >= 0)
    minRatio = static_cast<float>(args.real(at + 1));
  if (const int at = args.lastOption("-lambda1_match"); at >= 0) lambda1File = args.str(at + 1);
  if (const int at = args.lastOption("-lambda2_match"); at >= 0) lambda2File = args.str(at + 1);
  Solid& right = context.readMesh(1, 2);
  Solid& left = context.readMesh(2, 3);
  CC cc(&right, &left);
  cc.m_save_lambda1 = lambda1File != nullptr;
  cc.m_lambda1_file = lambda1File;
  cc.m_save_lambda2 = lambda2File != nullptr;
  cc.m_lambda2_file = lambda2File;
  Networks set1(args.str(4), args.str(5));
  Networks set2(args.str(6), args.str(7));
  const std::vector<float> lambdas1 = readValues(args.str(8));
  const std::vector<float> lambdas2 = readValues(args.str(9));
  const int n = std::min({static_cast<int>(lambdas1.size()), static_cast<int>(lambdas2.size()),
                          set1.count, set2.count});
  cc.match_eigennetworks(set1.arrays, set2.arrays, lambdas1.data(), lambdas2.data(), n, maxL2,
                         minRatio);
  cc.write_matched_networks(args.str(4), args.str(5), args.str(6), args.str(7), args.str(10),
                            args.str(11), args.str(12), args.str(13), args.str(14));
  return 0;
}

}  // namespace

GroupWords connectivityWords() {
  // Usage texts shared by the words of a family.
  const UsageText ccUsage = {
      fmt("usage: %s %s [right hemi].m [left hemi].m [fibers].ucf "
          "[kernel out].(txt/raw) (input kernel).(txt/raw)\n")};

  const UsageText ccApproximateKernelUsage = {
      fmt("usage: %s %s [input kernel].raw [networks R].txt "
          "[networks L].txt"),
      line(" [eignevals].raw [output kernel].raw [error out].txt (fibers1).ucf (fibers2).ucf")};

  // What the words of a family without a usage text read.
  // The fibre files come as a pair: the bodies read both or neither.
  const std::vector<Param> clusteringCoeffArgs = {
      input(FileKind::Kernel, "kernel file"),
      output(FileKind::GridArray, "output raw file 1"),
      output(FileKind::GridArray, "output raw file 2"),
      output(FileKind::GridArray, "output raw file 3"),
      output(FileKind::GridArray, "output raw file 4"),
      optional(input(FileKind::CurveSet, "fibre file 1")),
      optionalWithPrevious(input(FileKind::CurveSet, "fibre file 2"))};
  const std::vector<Param> connectednessArgs = {
      input(FileKind::Kernel, "kernel file"), output(FileKind::GridArray, "output raw file 1"),
      output(FileKind::GridArray, "output raw file 2"),
      optional(input(FileKind::CurveSet, "fibre file 1")),
      optionalWithPrevious(input(FileKind::CurveSet, "fibre file 2"))};

  const std::vector<Param> ccArgs = {input(FileKind::Mesh, "first hemisphere mesh"),
                                     input(FileKind::Mesh, "second hemisphere mesh"),
                                     input(FileKind::CurveSet, "fibre file"),
                                     output(FileKind::Kernel, "output kernel file"),
                                     optional(input(FileKind::Kernel, "input kernel file"))};
  const std::vector<Param> ccApproximateKernelArgs = {
      input(FileKind::Kernel, "kernel file"),
      input(FileKind::FileList, "first hemisphere network list"),
      input(FileKind::FileList, "second hemisphere network list"),
      input(FileKind::Eigenvalues, "eigenvalue file"),
      output(FileKind::Kernel, "output kernel file"),
      output(FileKind::Report, "output error text file"),
      optional(input(FileKind::CurveSet, "fibre file 1")),
      optionalWithPrevious(input(FileKind::CurveSet, "fibre file 2"))};

  GroupWords w(CommandGroup::Connectivity);
  // The within-hemisphere part writes test_auto.raw: always for the plain
  // words, for the others when they complete a given kernel.
  const SideFileNames autoKernelFile = [](const Args&) {
    return std::vector<SideFile>{{"test_auto.raw", FileKind::GridArray}};
  };
  const SideFileNames autoKernelFileWithKernel = [](const Args& args) {
    return args.count() > 6 ? std::vector<SideFile>{{"test_auto.raw", FileKind::GridArray}}
                            : std::vector<SideFile>{};
  };
  w.checked(243, "-CC", 5, ccUsage, runCC).args(ccArgs).sideFiles(autoKernelFile);
  w.checked(244, "-CC_bin", 5, ccUsage, runCC).family("-CC").args(ccArgs).sideFiles(autoKernelFile);
  w.checked(245, "-CC_nl_only", 5, ccUsage, runCC)
      .family("-CC")
      .args(ccArgs)
      .sideFiles(autoKernelFileWithKernel);
  w.checked(246, "-CC_bin_nl_only", 5, ccUsage, runCC)
      .family("-CC")
      .args(ccArgs)
      .sideFiles(autoKernelFileWithKernel);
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
        line("-lambda2_match (file.raw) - original matched lambdas from second kernel")},
       runMatch)
      .args({input(FileKind::Mesh, "first hemisphere mesh"),
             input(FileKind::Mesh, "second hemisphere mesh"),
             input(FileKind::FileList, "first network list of the first hemisphere"),
             input(FileKind::FileList, "first network list of the second hemisphere"),
             input(FileKind::FileList, "second network list of the first hemisphere"),
             input(FileKind::FileList, "second network list of the second hemisphere"),
             input(FileKind::Eigenvalues, "first eigenvalue file"),
             input(FileKind::Eigenvalues, "second eigenvalue file"),
             output(FileKind::FileList, "output list first-1"),
             output(FileKind::FileList, "output list second-1"),
             output(FileKind::FileList, "output list first-2"),
             output(FileKind::FileList, "output list second-2"),
             output(FileKind::Weights, "output weight raw file")})
      .options(15, {option("-max_L2_diff", {real("largest L2 difference").atLeast(0)}),
                    option("-min_lambda_ratio", {real("smallest eigenvalue ratio").between(0, 1)}),
                    option("-lambda1_match",
                           {output(FileKind::Eigenvalues, "first matched eigenvalue file")}),
                    option("-lambda2_match",
                           {output(FileKind::Eigenvalues, "second matched eigenvalue file")})});
  w.unchecked(248, "-CC_clustering_coeff", runClusteringCoeff).args(clusteringCoeffArgs);
  w.unchecked(249, "-CC_clustering_coeff_bin", runClusteringCoeff)
      .family("-CC_clustering_coeff")
      .args(clusteringCoeffArgs);
  w.unchecked(250, "-CC_compute_connectedness", runComputeConnectedness).args(connectednessArgs);
  w.unchecked(251, "-CC_compute_connectedness_bin", runComputeConnectedness)
      .family("-CC_compute_connectedness")
      .args(connectednessArgs);
  w.checked(253, "-CC_approximate_kernel", 7, ccApproximateKernelUsage, runApproximateKernel)
      .args(ccApproximateKernelArgs);
  w.checked(254, "-CC_approximate_kernel_bin", 7, ccApproximateKernelUsage, runApproximateKernel)
      .family("-CC_approximate_kernel")
      .args(ccApproximateKernelArgs);
  w.checked(255, "-CC_test_kernel_multiply", 4,
            {fmt("usage: %s -CC_test_kernel_multiply [input kernel].raw [vector].raw "
                 "[vector out].raw\n")},
            runTestKernelMultiply)
      .args({input(FileKind::Kernel, "binary kernel file"),
             input(FileKind::HemispherePair, "vector raw file"),
             output(FileKind::HemispherePair, "output raw file")});
  return w;
}

}  // namespace gyrant
