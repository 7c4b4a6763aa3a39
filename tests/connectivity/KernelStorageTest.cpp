/*
 * Drives the kernel storage and product of CC from outside. Each test builds a CC over a fresh set
 * of meshes and fills it from a temporary text file, a temporary binary file or direct
 * accumulation. It then checks what comes back through written files, lookups, counts and the
 * matrix-vector product. The expectations share one model: a pair has no direction, entries are
 * written in ascending order, and repeated pairs from a file stay separate entries. Input that
 * cannot be used must end the process with status 1, so those tests run as exit tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ConnectivityFixtures.h"
#include "connectivity/CC.h"
#include "support/Snapshots.h"

namespace kernelStorageTest {

using Tessary::CC;

namespace {

// Passes text through a read and a write of one CC and returns the file written. It leaves stdout
// alone, so a caller wanting a quiet log must capture around the call.
std::string readBackText(const std::string& in) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  const std::string src = conn::tempPath("in.txt"), dst = conn::tempPath("out.txt");
  conn::writeFile(src, in);
  cc.read_kernel(src.c_str());
  cc.print_kernel(dst.c_str());
  return conn::readFile(dst);
}

}  // namespace

TEST(KernelTextFile, ReadsAndWritesEveryLineInAscendingOrder) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The smaller id comes first on output, and lines are sorted by pair rather than by position in
  // the file: "9 8 1" is read first but written last, as "8 9". Equal pairs keep their file order,
  // so the weights 1 and 3 of the duplicate case come out in that order.
  const std::vector<Case> cases = {
      {"swapped ids", "7 3 0.5\n", "3 7 0.500000\n"},
      {"no final newline", "1 2 1.5\n4 5 2.25", "1 2 1.500000\n4 5 2.250000\n"},
      {"blank lines add nothing", "\n2 9 1\n\n   \n1 3 0.125\n\n", "1 3 0.125000\n2 9 1.000000\n"},
      {"empty file", "", ""},
      {"only blanks", "\n \n", ""},
      {"duplicate pair kept twice", "1 2 1\n2 1 3\n", "1 2 1.000000\n1 2 3.000000\n"},
      {"diagonal", "5 5 2\n", "5 5 2.000000\n"},
      {"ascending whatever the file order", "9 8 1\n1 32768 2\n1 4 3\n",
       "1 4 3.000000\n1 32768 2.000000\n8 9 1.000000\n"},
  };
  for (const Case& c : cases) {
    // Whatever the read and write print is captured and dropped. googletest permits one stdout
    // capture at a time, so each pass must end its own before the next begins.
    testing::internal::CaptureStdout();
    const std::string out = readBackText(c.in);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(KernelTextFile, RoundTripKeepsPairsAndSixDecimalWeights) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  // The two calls name one pair in opposite orders and must merge: 0.1234567 + 1.0 = 1.1234567,
  // which six decimals round to 1.123457.
  cc.accumulate(10, 3, 0.1234567);
  cc.accumulate(3, 10, 1.0);  // same pair: adds
  cc.accumulate(20000, 5, -2.5);
  const std::string path = conn::tempPath("k.txt");
  cc.print_kernel(path.c_str());
  EXPECT_EQ(conn::readFile(path), "3 10 1.123457\n5 20000 -2.500000\n");
  CC back(&m.right, &m.left);
  back.read_kernel(path.c_str());
  EXPECT_EQ(back.entry_count(), 2);
  // The expected value is the rounded one, since the file is all the second object has seen. The
  // lookup after it gives the larger id first, so lookups must ignore the order of ids too.
  EXPECT_FLOAT_EQ(back.lookup(3, 10), 1.123457f);
  EXPECT_FLOAT_EQ(back.lookup(20000, 5), -2.5f);
}

TEST(KernelTextFile, UnusableInputEndsTheRun) {
  conn::Meshes m;
  const std::string bad = conn::tempPath("bad.txt"), range = conn::tempPath("range.txt"),
                    zero = conn::tempPath("zero.txt"), missing = conn::tempPath("missing.txt");
  conn::writeFile(bad, "1 2 0.5\n3 x 1\n");
  conn::writeFile(range, "1 32769 0.5\n");
  conn::writeFile(zero, "0 4 1\n");
  // The CC is built inside the statement under test, so reading and exiting both happen within the
  // exit check and the test itself carries on.
  EXPECT_EXIT_PRINTING(CC(&m.right, &m.left).read_kernel(bad.c_str()), 1,
                       "cannot read line 2 of kernel file " + bad + "\n");
  EXPECT_EXIT_PRINTING(CC(&m.right, &m.left).read_kernel(range.c_str()), 1,
                       "kernel id outside 1..32768 on line 1 of " + range + "\n");
  EXPECT_EXIT_PRINTING(CC(&m.right, &m.left).read_kernel(zero.c_str()), 1,
                       "kernel id outside 1..32768 on line 1 of " + zero + "\n");
  EXPECT_EXIT_PRINTING(CC(&m.right, &m.left).read_kernel(missing.c_str()), 1,
                       "cannot open kernel file " + missing + ": No such file or directory\n");
}

TEST(KernelBinaryFile, EmptyFilePrintsItsProgressAndHoldsNothing) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  const std::string path = conn::tempPath("empty.bin");
  conn::writeFile(path, "");
  testing::internal::CaptureStdout();
  cc.read_kernel_bin(path.c_str());
  // The progress text is pinned exactly. With no records there is no "on entry 0" line, unlike the
  // two-record case below.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "m_total_entries 0\nK_ALLOC_SIZE 50331648\nalloc'd 0\nread first\n");
  EXPECT_EQ(cc.entry_count(), 0);
}

TEST(KernelBinaryFile, RecordsIgnoreATrailingPartialRecord) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  const std::string path = conn::tempPath("k.bin");
  // Six floats make 24 bytes, two records of 12, and the last argument adds one stray byte. The
  // reader must round 25 / 12 down to 2 entries.
  conn::writeRecords(path, {12.0f, 4.0f, 0.75f, 1.0f, 2.0f, -1.0f}, 1);  // 25 bytes
  testing::internal::CaptureStdout();
  cc.read_kernel_bin(path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "m_total_entries 2\nK_ALLOC_SIZE 50331648\nalloc'd 2\non entry 0\nread first\n");
  EXPECT_EQ(cc.entry_count(), 2);
  // The record holds 12 before 4, and the lookup asks for it the other way round.
  EXPECT_FLOAT_EQ(cc.lookup(4, 12), 0.75f);
  EXPECT_FLOAT_EQ(cc.lookup(2, 1), -1.0f);
  // Written back: ascending pairs, ids as floats.
  const std::string out = conn::tempPath("out.bin");
  cc.print_kernel_bin(out.c_str());
  const std::string bytes = conn::readFile(out);
  // This must stop the test on failure: the lines below read six floats straight from the buffer
  // and would run past the end of a shorter one.
  ASSERT_EQ(bytes.size(), 24u);
  const float* r = reinterpret_cast<const float*>(bytes.data());
  // The second record read comes out first, because (1, 2) sorts before (4, 12), and 12, 4 is
  // turned into 4, 12.
  EXPECT_EQ(std::vector<float>(r, r + 6), (std::vector<float>{1, 2, -1, 4, 12, 0.75f}));
}

TEST(KernelBinaryFile, BadIdsAndMissingFilesEndTheRun) {
  conn::Meshes m;
  const std::string big = conn::tempPath("big.bin"), nan = conn::tempPath("nan.bin"),
                    missing = conn::tempPath("none.bin");
  conn::writeRecords(big, {1, 32769, 1});
  // NaN makes every ordered comparison false, so a range check that merely asks "below 1 or above
  // 32768" would let it through.
  conn::writeRecords(nan, {NAN, 3, 1});
  // Only the exit status is pinned for these two files; the wording of the message is left free.
  EXPECT_EXIT(CC(&m.right, &m.left).read_kernel_bin(big.c_str()), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(CC(&m.right, &m.left).read_kernel_bin(nan.c_str()), testing::ExitedWithCode(1), "");
  // An id that is not whole, or a weight that is no number, in any record
  // (a measure array or a damaged file): the record is no entry.
  const std::string half = conn::tempPath("half.bin"), nanWeight = conn::tempPath("w.bin");
  // Records count from 0 in the messages, unlike text lines, so the faulty second record is record
  // 1. Converting 12.9 to an integer would give 12, a valid id, so the fraction has to be noticed
  // before any conversion.
  conn::writeRecords(half, {1, 2, 0.5f, 12.9f, 4, 0.75f});
  conn::writeRecords(nanWeight, {1, 2, 0.5f, 3, 4, NAN});
  EXPECT_EXIT_PRINTING(CC(&m.right, &m.left).read_kernel_bin(half.c_str()), 1,
                       "kernel id 12.9 in record 1 of " + half + " is not a whole number\n");
  EXPECT_EXIT_PRINTING(CC(&m.right, &m.left).read_kernel_bin(nanWeight.c_str()), 1,
                       "kernel weight nan in record 1 of " + nanWeight + " is not a number\n");
  EXPECT_EXIT_PRINTING(CC(&m.right, &m.left).read_kernel_bin(missing.c_str()), 1,
                       "cannot open kernel file " + missing + ": No such file or directory\n");
}

// A kernel without entries is written as an empty file in either format;
// the binary writer has no buffer then and must not hand fwrite a null one.
TEST(KernelFiles, AnEmptyKernelIsWrittenAsAnEmptyFile) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  for (bool binary : {false, true}) {
    const std::string path = conn::tempPath(binary ? "none.bin" : "none.txt");
    if (binary)
      cc.print_kernel_bin(path.c_str());
    else
      cc.print_kernel(path.c_str());
    EXPECT_EQ(conn::readFile(path), "") << path;
  }
}

TEST(KernelFiles, TextAndBinaryRoundTripsAgree) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  // Pairs go in with the first id falling from 40 to 1: i = 1 adds (40, 107) with 0.25, i = 40
  // adds (1, 380) with 10. Both writers therefore have to sort. Multiples of 0.25 are exact in a
  // float and in six decimals, so rounding cannot make the two files differ.
  for (int i = 1; i <= 40; ++i) cc.accumulate(41 - i, 100 + 7 * i, 0.25 * i);
  cc.accumulate(17000, 17000, 3.0);
  const std::string txt = conn::tempPath("k.txt"), bin = conn::tempPath("k.bin"),
                    txt2 = conn::tempPath("k2.txt");
  cc.print_kernel(txt.c_str());
  cc.print_kernel_bin(bin.c_str());
  CC fromBin(&m.right, &m.left);
  testing::internal::CaptureStdout();
  fromBin.read_kernel_bin(bin.c_str());
  testing::internal::GetCapturedStdout();
  fromBin.print_kernel(txt2.c_str());
  EXPECT_EQ(conn::readFile(txt), conn::readFile(txt2));
}

TEST(KernelStorage, AccumulationUsesTheEarliestEntryOfAPair) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  const std::string path = conn::tempPath("dup.txt");
  conn::writeFile(path, "2 1 1\n1 2 5\n");
  cc.read_kernel(path.c_str());
  // Both lines of the file are the pair (1, 2). The 0.5 goes to the entry read first, 1 + 0.5 =
  // 1.5, and the later 5 stays untouched; lookup reports that first entry as well.
  cc.accumulate(1, 2, 0.5);
  EXPECT_EQ(cc.entry_count(), 2);
  EXPECT_FLOAT_EQ(cc.lookup(1, 2), 1.5f);
  const std::string out = conn::tempPath("out.txt");
  cc.print_kernel(out.c_str());
  EXPECT_EQ(conn::readFile(out), "1 2 1.500000\n1 2 5.000000\n");
}

TEST(KernelProduct, OffDiagonalEntriesFeedBothIdsAndDuplicatesTwice) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  const std::string path = conn::tempPath("k.txt");
  conn::writeFile(path, "1 3 2\n3 1 0.5\n2 32768 4\n");
  cc.read_kernel(path.c_str());
  // Vectors are indexed by id - 1. The output starts at 1 rather than 0 to show that the product
  // overwrites it instead of adding to it.
  std::vector<float> in(CC::kIds, 0.0f), out(CC::kIds, 1.0f);
  in[0] = 1.0f;   // id 1
  in[2] = 10.0f;  // id 3
  in[32767] = 0.5f;
  cc.vector_kernel_product(in.data(), out.data());
  // Both entries of the pair (1, 3) count, in each direction: id 1 receives 2.5 * 10 = 25 and id 3
  // receives 2.5 * 1. Id 32768 receives 4 times the input of id 2, which is 0.
  EXPECT_FLOAT_EQ(out[0], (2.0f + 0.5f) * 10.0f);
  EXPECT_FLOAT_EQ(out[2], 2.0f + 0.5f);
  EXPECT_FLOAT_EQ(out[1], 4.0f * 0.5f);
  EXPECT_FLOAT_EQ(out[32767], 0.0f);
  // Absolute values are summed so that stray results of opposite sign cannot cancel out. The loop
  // leaves out the first three ids and the last, which are checked above.
  double rest = 0;
  for (int k = 3; k < CC::kIds - 1; ++k) rest += std::fabs(out[k]);
  EXPECT_EQ(rest, 0.0);
}

TEST(KernelProduct, DiagonalEntryCountsOnceWhateverTheFileFormat) {
  conn::Meshes m;
  const std::string txt = conn::tempPath("d.txt"), bin = conn::tempPath("d.bin");
  conn::writeFile(txt, "5 5 2.0\n");
  conn::writeRecords(bin, {5, 5, 2.0f});
  std::vector<float> in(CC::kIds, 0.0f), out(CC::kIds);
  in[4] = 1.0f;
  for (const std::string& path : {txt, bin}) {
    CC cc(&m.right, &m.left);
    testing::internal::CaptureStdout();
    if (path == txt)
      cc.read_kernel(path.c_str());
    else
      cc.read_kernel_bin(path.c_str());
    testing::internal::GetCapturedStdout();
    cc.vector_kernel_product(in.data(), out.data());
    // Feeding both ends of a diagonal entry would give 4 here instead of 2. The count below
    // likewise expects the entry to be listed once for its id.
    EXPECT_FLOAT_EQ(out[4], 2.0f) << path;
    EXPECT_EQ(cc.node_count(5), 1) << path;
  }
}

TEST(KernelProduct, InputsAtOrBelowTheThresholdContributeNothing) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  const std::string path = conn::tempPath("k.txt");
  conn::writeFile(path, "1 2 1\n");
  cc.read_kernel(path.c_str());
  struct Case {
    float x;
    bool counts;
  };
  // The magnitude decides, so -2e-10 counts. 1e-10f counts only if the comparison is made in
  // double, where the float is slightly larger than the limit; a limit rounded to float would
  // equal it and drop it.
  for (const Case& c : {Case{1e-11f, false}, Case{2e-10f, true}, Case{1e-10f, true},
                        Case{-2e-10f, true}, Case{0.0f, false}}) {
    std::vector<float> in(CC::kIds, 0.0f), out(CC::kIds);
    in[0] = c.x;
    cc.vector_kernel_product(in.data(), out.data());
    EXPECT_EQ(out[1] != 0.0f, c.counts) << c.x;
    if (c.counts) {
      EXPECT_FLOAT_EQ(out[1], c.x);
    }
  }
  // The float nearest 1e-10 lies just above it.
  EXPECT_GT(static_cast<double>(1e-10f), 1e-10);
}

TEST(KernelProduct, MatchesADenseProductOnARandomKernel) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  const std::string path = conn::tempPath("k.txt");
  std::string text;
  unsigned s = 12345;
  // A fixed seed and wrapping unsigned arithmetic give the same sequence on every run. The shift
  // discards the low bits, which repeat quickly in such a generator; results lie in 0..59.
  auto next = [&] { return s = s * 1103515245u + 12345u, (s >> 8) % 60; };
  std::vector<std::vector<double>> dense(60, std::vector<double>(60, 0.0));
  for (int e = 0; e < 300; ++e) {
    const int i = static_cast<int>(next()), j = static_cast<int>(next());
    // Weights run from 0.25 to 15 in steps of 0.25, so the six decimals of to_string lose nothing
    // and the dense matrix holds the same values as the file.
    const double w = 0.25 * static_cast<double>(next() + 1);
    text += std::to_string(i + 1) + " " + std::to_string(j + 1) + " " + std::to_string(w) + "\n";
    // Repeated pairs add up here, matching a product that counts every duplicate. The mirrored
    // cell is skipped on the diagonal, which would otherwise be doubled.
    dense[i][j] += w;
    if (i != j) dense[j][i] += w;
  }
  conn::writeFile(path, text);
  cc.read_kernel(path.c_str());
  std::vector<float> in(CC::kIds, 0.0f), out(CC::kIds);
  for (int i = 0; i < 60; ++i) in[i] = 0.5f + static_cast<float>(i % 7);
  cc.vector_kernel_product(in.data(), out.data());
  for (int i = 0; i < 60; ++i) {
    double expected = 0;
    for (int j = 0; j < 60; ++j) expected += dense[i][j] * in[j];
    // The relative part allows for float rounding against the double reference; the small constant
    // keeps the bound above zero for a row whose expected value is 0.
    EXPECT_NEAR(out[i], expected, 1e-4 * std::fabs(expected) + 1e-6) << i;
  }
}

TEST(KernelProduct, FollowsWeightsChangedAfterAProductAndSkipsInputsBesideInfiniteWeights) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  const std::string path = conn::tempPath("w.txt");
  conn::writeFile(path, "1 2 2\n3 4 inf\n");
  cc.read_kernel(path.c_str());
  std::vector<float> in(CC::kIds, 0.0f), out(CC::kIds);
  in[0] = 1.0f;  // id 1; id 4 (beside the infinite weight) is 0 and skipped
  cc.vector_kernel_product(in.data(), out.data());
  EXPECT_EQ(out[1], 2.0f);
  // Zero times infinity is NaN, so a plain 0 proves that the zero input was skipped and not
  // multiplied.
  EXPECT_EQ(out[2], 0.0f);
  // Accumulation changes the weight the next product uses.
  cc.accumulate(2, 1, 3.0);
  // The weight is now 2 + 3 = 5. Anything the first product prepared for reuse must not keep the
  // old 2.
  cc.vector_kernel_product(in.data(), out.data());
  EXPECT_EQ(out[1], 5.0f);
  in[3] = 1.0f;
  cc.vector_kernel_product(in.data(), out.data());
  EXPECT_TRUE(std::isinf(out[2]));
  EXPECT_EQ(out[1], 5.0f);
}

TEST(KernelStorage, AClearedKernelReadsAsANewOneWould) {
  conn::Meshes m;
  const std::string first = conn::tempPath("first.txt"), second = conn::tempPath("second.txt");
  conn::writeFile(first, "1 3 2\n3 1 0.5\n7 7 1\n2 32768 4\n");
  conn::writeFile(second, "3 1 9\n5 6 0.25\n");
  CC reused(&m.right, &m.left), fresh(&m.right, &m.left);
  reused.read_kernel(first.c_str());
  std::vector<float> in(CC::kIds, 1.0f), outReused(CC::kIds), outFresh(CC::kIds);
  // The product has to run before the clear, so that the clear also has to deal with what the
  // product built.
  reused.vector_kernel_product(in.data(), outReused.data());  // builds the neighbour lists
  reused.clear_kernel();
  EXPECT_EQ(reused.entry_count(), 0);
  EXPECT_EQ(reused.node_count(7), 0);
  reused.read_kernel(second.c_str());
  fresh.read_kernel(second.c_str());
  EXPECT_EQ(reused.entry_count(), 2);
  // Entries left over from the first file would show up here, since it holds the pair (1, 3) twice
  // with other weights.
  EXPECT_FLOAT_EQ(reused.lookup(1, 3), 9.0f);
  // Starts as true so that the check below fails unless lookup itself writes false for a missing
  // pair.
  bool found = true;
  EXPECT_EQ(reused.lookup(2, 32768, &found), 0.0f);
  EXPECT_FALSE(found);
  EXPECT_EQ(reused.node_count(1), fresh.node_count(1));
  EXPECT_EQ(reused.node_count(7), 0);
  reused.vector_kernel_product(in.data(), outReused.data());
  fresh.vector_kernel_product(in.data(), outFresh.data());
  // Compared exactly, without tolerance: the reused object must add the same terms in the same
  // order as the fresh one, as float sums can depend on order.
  EXPECT_EQ(outReused, outFresh);
  const std::string a = conn::tempPath("a.txt"), b = conn::tempPath("b.txt");
  reused.print_kernel(a.c_str());
  fresh.print_kernel(b.c_str());
  EXPECT_EQ(conn::readFile(a), conn::readFile(b));
}

}  // namespace kernelStorageTest
