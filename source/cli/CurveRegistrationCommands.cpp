/*
 * Registers sampled functions with one another, writing one offset map for each, and applies such
 * a map to an array of values. runCurveReg gathers the input names from the command line or a list
 * file, takes the sample count from the first input, loads the functions as matrix columns and
 * writes column j of the resulting offsets to output j. runAdjustGof reads a map and an array and
 * passes them to one of two reorder functions. curveRegistrationWords binds two command words to
 * each handler.
 */
#include "cli/CurveRegistrationCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/ArrayFiles.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/Matrix.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "curves/CurveFunctions.h"
#include "curves/CurveReg.h"
#include "curves/CurveRegLevels.h"

namespace gyrant {

using Tessary::Matrix;
using Tessary::refuseInput;

namespace {

// The lines of the list file, each a file name (without its line end, of
// any system; a blank line names none).
std::vector<std::string> listedNames(const char* listPath) {
  std::ifstream list;
  if (!Tessary::openInputStream(list, listPath))
    Tessary::refuseInput("error opening list file %s\n",
                         Tessary::openCause(listPath, errno).c_str());
  const std::string text{std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>()};
  // Reaching the end of the file does not set bad(), so only a real read error stops the run here.
  if (list.bad()) Tessary::refuseInput("can't read %s\n", listPath);
  return checkedListNames(listPath, text);
}

// P samples of every input, function j in column j.
Matrix readFunctions(const std::vector<std::string>& inputs, std::size_t P) {
  const int rows = static_cast<int>(P);
  Matrix F(rows, static_cast<int>(inputs.size()));
  for (std::size_t j = 0; j < inputs.size(); ++j) {
    const char* name = inputs[j].c_str();
    std::FILE* file = Tessary::openInputFile(name);
    // Tested before the handle is passed to OpenFile, while errno still tells why the open failed.
    if (file == nullptr)
      Tessary::refuseInput("file %s can't be read: %s\n", Tessary::printableText(name).c_str(),
                           std::strerror(errno));
    OpenFile in(file, name);
    // Every function must hold all P samples of the first.
    const std::vector<float> values = readFloats(in, P);
    for (int i = 0; i < rows; ++i) F.m_data[i][j] = values[static_cast<std::size_t>(i)];
  }
  return F;
}

// The samples of the first input (its size / 4), once the inputs are known
// not to outnumber the outputs.
std::size_t firstSampleCount(const std::vector<std::string>& inputs, const Args& args) {
  const int N = static_cast<int>(inputs.size());
  // front() on an empty vector is undefined, so an empty list is given an empty name instead.
  const std::string firstName = inputs.empty() ? std::string() : inputs.front();
  OpenFile first = openFile(firstName.c_str(), "rb");
  // An empty first function (the usual product of a failed earlier step)
  // would be told as too few samples of every function.
  if (Tessary::fileIsEmpty(first.get()))
    refuseInput("%s\n", Tessary::fileIs(firstName, "empty").c_str());
  // In the list form outputs start at index 6, so count - 6 is their number; a longer list would
  // make runCurveReg ask for output names past the last argument. Spare outputs pass. In the
  // direct form the test cannot fire: 2 inputs and 2 outputs make a count of 9, and 2 is not above
  // 3.
  if (N > args.count() - 6) {
    refuseInput(
        "number of inputs in list does not match number of outputs in commmand:\n"
        "inputs = %i, outputs = %i\n",
        N, args.count() - 6);
  }
  return rawValueCount(first);
}

// Both forms end up with the same three things, inputs, N and firstOutput, and share all the work
// after that. Counts are checked before the functions are loaded, and every function is loaded
// before the first output is written.
int runCurveReg(CommandContext& context) {
  Args& args = context.args;
  Tessary::CurveRegSettings settings;
  settings.steps = args.integer(2);
  settings.stepSize = args.real(3);
  settings.elasticWeight = args.real(4);

  std::vector<std::string> inputs;
  int firstOutput;
  if (commandIs(context, "-curve_reg_list")) {
    inputs = listedNames(args.str(5));
    std::printf("N = %i\n", static_cast<int>(inputs.size()));
    std::printf("first fn = %s\n", inputs.empty() ? "" : inputs.front().c_str());
    firstOutput = 6;
  } else {
    // The names after index 4 are half inputs, half outputs. A count of 9 gives N = 2: inputs at 5
    // and 6, outputs from 7. oddCountOnly in the registration keeps the halves equal.
    const int N = (args.count() - 5) / 2;
    for (int j = 0; j < N; ++j) inputs.emplace_back(args.str(5 + j));
    firstOutput = 5 + N;
  }
  const int N = static_cast<int>(inputs.size());
  const std::size_t P = firstSampleCount(inputs, args);
  std::printf("points, N = %i %i\n", static_cast<int>(P), N);
  // The registration needs two functions and a sample inside each.
  if (N < 2 || P < 3)
    Tessary::refuseInput("curve registration needs at least 2 functions of 3 samples\n");
  const Matrix F = readFunctions(inputs, P);
  // Index 2 is the number of steps, and the last argument is the time of one step, which grows
  // with the P * N samples: 128 samples of 4 functions make 512.
  requireCountTime(args, 2, static_cast<double>(P) * N * Tessary::CurveReg::kStepSecondsPerSample);

  const Tessary::CurveRegResult result = Tessary::registerCurveFunctions(F, settings);

  // One buffer serves all the outputs, since each pass overwrites all P entries.
  std::vector<float> column(P);
  for (int j = 0; j < N; ++j) {
    for (std::size_t i = 0; i < P; ++i) column[i] = static_cast<float>(result.offsets.m_data[i][j]);
    writeRawFile(args.str(firstOutput + j), column);
  }
  // A mapping that is not invertible is only reported: the offset maps are already written and the
  // command still returns 0.
  std::puts(result.lastInvertible ? "invertible" : "non-invertible!!");
  // The name is fixed, so a second run in the same directory writes to the same file. The
  // registrations of both words declare it under sideFiles.
  OpenFile side = openFile("mapped.txt", "w");
  for (float m : result.lastPreimages) std::fprintf(side.get(), "%f\n", static_cast<double>(m));
  side.close();
  return 0;
}

// Both words read a map and an input and write as many values as the input holds; they differ in
// the reorder function and in whether the two lengths may differ.
int runAdjustGof(CommandContext& context) {
  Args& args = context.args;
  const bool thickness = commandIs(context, "-adjust_THK");
  OpenFile mapFile = openFile(args.str(2), "rb");
  OpenFile inputFile = openFile(args.str(3), "rb");
  const std::size_t m = rawValueCount(mapFile);
  const std::size_t n = rawValueCount(inputFile);
  // An empty map or input has nothing to re-time: a 0-byte output would
  // pass for a result.
  if (m == 0) Tessary::refuseInput("map file %s holds no values\n", args.str(2));
  if (n == 0) Tessary::refuseInput("input file %s holds no values\n", args.str(3));
  std::vector<float> map = readFloats(mapFile, m);
  std::vector<float> input = readFloats(inputFile, n);
  std::vector<float> output(n, 0.0f);
  if (thickness) {
    // reorder_array_fwd takes a single count for both arrays, so they must match. reorder_array
    // below takes both counts, so a GOF with one value per vertex can go with a map of another
    // length.
    if (n != m) {
      refuseInput(
          "for -adjust_THK option, number of points must be the same in the map and the "
          "thickness file\n");
    }
    reorder_array_fwd(input.data(), map.data(), output.data(), static_cast<int>(n));
  } else {
    reorder_array(input.data(), map.data(), output.data(), static_cast<int>(n),
                  static_cast<int>(m));
  }
  writeRawFile(args.str(4), output);
  return 0;
}

}  // namespace

// The number after each word is the index of its last required argument. For -curve_reg, 8 stands
// for two inputs at 5 and 6 and two outputs at 7 and 8, the fewest runCurveReg accepts.
GroupWords curveRegistrationWords() {
  // Usage texts: each word names what it reads.
  const UsageText adjustGofUsage = {
      fmt("usage: %s -adjust_GOF [map].raw [input GOF].raw [output GOF].raw\n")};
  const UsageText adjustThkUsage = {
      fmt("usage: %s -adjust_THK [map].raw [input profile].raw [output profile].raw\n")};

  GroupWords w(CommandGroup::CurveRegistration);
  // Inputs and outputs come in pairs after the three numbers: two lists of
  // one length.
  w.checked(193, "-curve_reg", 8,
            {fmt("usage: %s -curve_reg [steps] [step_size (0,1)] [elastic weight] "
                 "[input_1].raw ... [input_n].raw [output_1].raw ... [output_n].raw\n")},
            runCurveReg)
      .oddCountOnly()
      .args({integer("steps").atLeast(0), real("step size").above(0).atMost(1),
             real("elastic weight").atLeast(0), list(input(FileKind::Profile, "input function")),
             list(output(FileKind::OffsetMap, "output offset map"))})
      .sideFiles({{"mapped.txt", FileKind::NumberList}});
  // The 7 and the 2 in the output list agree: the list file is index 5, so two outputs take 6 and
  // 7. The number of names in the file is only known once runCurveReg has read it.
  w.checked(194, "-curve_reg_list", 7,
            {fmt("usage: %s -curve_reg_list [steps] [step_size (0,1)] "
                 "[elastic weight] [list_file].txt [output_1].raw ... "
                 "[output_n].raw\n")},
            runCurveReg)
      .family("-curve_reg")
      .args({integer("steps").atLeast(0), real("step size").above(0).atMost(1),
             real("elastic weight").atLeast(0), input(FileKind::FileList, "list file"),
             list(output(FileKind::OffsetMap, "output offset map"), 2)})
      .sideFiles({{"mapped.txt", FileKind::NumberList}});
  w.checked(195, "-adjust_GOF", 4, adjustGofUsage, runAdjustGof)
      .args({input(FileKind::OffsetMap, "offset map raw file"),
             input(FileKind::VertexArray, "GOF input raw file"),
             output(FileKind::VertexArray, "GOF output raw file")});
  w.checked(196, "-adjust_THK", 4, adjustThkUsage, runAdjustGof)
      .family("-adjust_GOF")
      .args({input(FileKind::OffsetMap, "offset map raw file"),
             input(FileKind::Profile, "profile input raw file"),
             output(FileKind::Profile, "profile output raw file")});
  return w;
}

}  // namespace gyrant
