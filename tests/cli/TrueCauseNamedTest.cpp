// A refusal names the true cause and the argument it is about. On a command
// line: a word that looks like an option standing where a positional
// argument belongs, which pushed the others along, is named, not the last
// argument it made one too many; a line one short whose number was left out
// (its file taken for it) names that number's place. In a file: a text
// reader names text saved as UTF-16 and binary data as such, with none of
// their bytes on the terminal; two things that must agree are told with
// both counts. The command-line rules are walked over every word's
// declaration in process; the readers run as programs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgumentDecl.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandTable.h"
#include "cli/CurveFixtures.h"
#include "cli/ScanFixture.h"
#include "cli/SphereFixtures.h"
#include "core/RunEnd.h"

namespace trueCauseNamedTest {

namespace {

using gyrant::ArgKind;
using gyrant::CommandSpec;
using gyrant::Param;
using namespace clitest;

// What the scan told standard error of a line ("" when it let it through).
std::string scanOf(const CommandSpec& c, const std::vector<std::string>& words) {
  return scanLine(c, words).err;
}

bool isNumber(const Param& p) {
  return p.kind == ArgKind::Integer || p.kind == ArgKind::IntegerOrWord ||
         p.kind == ArgKind::Real || p.kind == ArgKind::RealOrWord;
}

bool isFile(const Param& p) {
  return p.kind == ArgKind::InputFile || p.kind == ArgKind::OutputFile;
}

// A value of the declared range (a power of two where powers are read).
std::string numberIn(const Param& p) {
  double v = p.powerOfTwo ? p.low : 1.0;
  if (p.low > -1e300 && v < p.low) v = p.aboveLow ? p.low + 1 : p.low;
  if (p.high < 1e300 && v > p.high) v = p.high;
  if (p.kind == ArgKind::Integer || p.kind == ArgKind::IntegerOrWord)
    return std::to_string(static_cast<long long>(std::ceil(v)));
  return number(v);
}

// The words whose positional arguments are all plain (no list, no optional
// one, one form, none before the arguments): where every argument stands
// is plain from the line alone.
std::vector<const CommandSpec*> plainWords() {
  std::vector<const CommandSpec*> words;
  for (const CommandSpec& c : gyrant::commandTable()) {
    const gyrant::Signature& s = c.signature;
    if (!s.declared || !s.countForms.empty() || !s.leading.empty() || s.readsAnyMore ||
        s.fewest >= 0 || s.positional.empty())
      continue;
    bool plain = true;
    for (const Param& p : s.positional) plain = plain && p.count == Param::Count::One;
    if (plain) words.push_back(&c);
  }
  return words;
}

// Each argument's value: a file name with an extension, a number of its range.
std::string valueOf(const Param& p, std::size_t k) {
  if (isFile(p))
    return "f" + std::to_string(k) + (p.file == gyrant::FileKind::Image ? ".hdr" : ".x");
  if (isNumber(p)) return p.words.empty() ? numberIn(p) : p.words.front();
  return "key";
}

TEST(TrueCauseNamed, AnOptionWhereAPositionalArgumentStandsIsNamed) {
  int words = 0;
  for (const CommandSpec* c : plainWords()) {
    for (const char* slip : {"--", "-seed"}) {
      // The slip is not one of the word's own options (told where it goes).
      bool own = false;
      for (const gyrant::OptionDecl& o : c->signature.options)
        own = own || o.word == std::string(slip);
      if (own) continue;
      std::vector<std::string> line = {slip};
      for (std::size_t k = 0; k < c->signature.positional.size(); ++k)
        line.push_back(valueOf(c->signature.positional[k], k));
      SCOPED_TRACE(std::string(c->word) + " " + slip);
      const std::string named = "gyrant " + std::string(c->word) + ": argument 1 '" + slip +
                                "' is not an option of " + c->word;
      EXPECT_EQ(scanOf(*c, line).rfind(named, 0), 0u) << scanOf(*c, line);
    }
    ++words;
  }
  EXPECT_GE(words, 150);
}

TEST(TrueCauseNamed, ANumberLeftOutBeforeAFileIsNamedByItsPlace) {
  int lines = 0;
  for (const CommandSpec* c : plainWords()) {
    const std::vector<Param>& form = c->signature.positional;
    for (std::size_t gap = 0; gap + 1 < form.size(); ++gap) {
      // A number whose file follows it: the file is taken for it.
      if (!isNumber(form[gap]) || !isFile(form[gap + 1])) continue;
      std::vector<std::string> argv = {"gyrant", c->word};
      for (std::size_t k = 0; k < form.size(); ++k)
        if (k != gap) argv.push_back(valueOf(form[k], k));
      Argv a(argv);
      SCOPED_TRACE(std::string(c->word) + " without " + form[gap].name);
      EXPECT_EQ(gyrant::missingArgumentLine(*c, a.argc(), a.argv()),
                "gyrant " + std::string(c->word) + ": argument " + std::to_string(gap + 1) + " (" +
                    form[gap].name + ") is missing\n");
      ++lines;
    }
  }
  EXPECT_GE(lines, 40);
}

// The bytes of `text` as UTF-16 (little-endian, with its mark).
std::string utf16(const std::string& text) {
  std::string out = "\xff\xfe";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

// Bytes of float32 values: a raw array given where text belongs.
std::string floatBytes() {
  std::string out;
  for (int i = 0; i < 64; ++i) {
    const float v = 1.5f + static_cast<float>(i) * 0.37f;
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  return out;
}

bool printable(const std::string& text) {
  for (unsigned char c : text)
    if (!(c == '\n' || (c >= 0x20 && c < 0x7f))) return false;
  return true;
}

// Every reader of numbers in text, by the word that reads it: the probed
// file written as UTF-16 text of what it should hold, and as binary data.
TEST(TrueCauseNamed, TextReadersNameUtf16AndBinaryBytes) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Reader {
    std::vector<std::string> line;  // "T" where the probed file stands
    std::string text;               // what it holds as UTF-8
    std::string kind;               // what its UTF-16 copy is said to be
  };
  const std::string ids = "1\n2\n3\n";
  const std::vector<Reader> readers = {
      {{"-mark_verts", "s.m", "T", "o.m"}, ids, "a text file of numbers"},
      {{"-color_pvals", "s.m", "T", "o.m"}, "p\n0.01\n0.02\n", "a text file"},
      {{"-set_scalar_attribute2", "s.m", "T", "k", "o.m"}, ids, "a text file of numbers"},
      {{"-set_pvals", "s.m", "T", "k", "o.m"}, "p\n0.01\n0.02\n", "a text file"},
      {{"-rotate", "s.m", "T", "o.m"}, "0 0 1\n", "a text file of numbers"},
      {{"-rotate_attribute", "4", "g.raw", "T", "o.raw"}, "0 0 1\n", "a text file of numbers"},
      {{"-transform", "s.m", "T", "o.m"},
       "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n",
       "a text file of numbers"},
      {{"-ucf2landmarks", "s.m", "c.ucf", "T", "o.txt"}, "0.1\n0.1\n", "a text file of numbers"},
      {{"-test_patch_select", "4", "g.raw", "g.raw", "T", "o.txt"},
       "5 0.1\n",
       "a text file of numbers"},
      {{"-lmw2air", "T", "o.air"}, "#\n#\n#\nEuclideanTransform\n1 0 0\n", "a text file"},
  };
  for (const Reader& r : readers) {
    for (const bool wide : {true, false}) {
      TempDir dir;
      writeSphere(dir, "s.m", 4, true);
      writeFloats(dir, "g.raw", std::vector<float>(66, 1.0f));
      writeText(dir, "c.ucf", curveText(segment(2, {0, 0, -1}, {0, 0, 1})));
      const std::string file = wide ? "wide.txt" : "data.txt";
      writeText(dir, file, wide ? utf16(r.text) : floatBytes());
      std::vector<std::string> line = r.line;
      for (std::string& a : line)
        if (a == "T") a = file;
      SCOPED_TRACE(join(line));
      const std::vector<std::string> before = entries(dir);
      const RunResult run = clitest::gyrant(dir, line);
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      const std::string said =
          wide ? "wide.txt is " + r.kind + " in UTF-16: save it as UTF-8 (or ASCII) text\n"
               : "data.txt holds binary data, not text (byte ";
      EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
      EXPECT_TRUE(printable(run.err)) << run.err;
      EXPECT_EQ(entries(dir), before);
    }
  }
}

// An .img of exactly the size its header gives is that image, whatever its
// first voxels hold: an int16 image beginning -29921, 8 holds the bytes of a
// gzip header, 1f 8b 08 00.
TEST(TrueCauseNamed, AnImageOfItsHeadersSizeIsReadAsThatImage) {
  TempDir dir;
  // The header of a 5 x 4 x 3 int16 image (tests/data/images), with voxels
  // 0 .. 59 but the first two.
  std::ifstream header(std::string(TEST_DATA_DIR) + "/images/ni1_int16_le.hdr", std::ios::binary);
  writeText(dir, "gz.hdr", std::string(std::istreambuf_iterator<char>(header), {}));
  std::vector<std::int16_t> voxels(60);
  for (std::size_t i = 0; i < voxels.size(); ++i) voxels[i] = static_cast<std::int16_t>(i);
  voxels[0] = -29921;
  voxels[1] = 8;
  writeText(dir, "gz.img",
            std::string(reinterpret_cast<const char*>(voxels.data()), voxels.size() * 2));
  ASSERT_EQ(readText(dir, "gz.img").substr(0, 4), std::string("\x1f\x8b\x08\x00", 4));
  writeText(dir, "t.m", kTetra);
  const RunResult r = clitest::gyrant(dir, {"-vol_surf_interp", "t.m", "gz.img", "o.raw"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("compressed"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("intensity range: -29921.000000 59.000000\n"), std::string::npos) << r.out;
}

}  // namespace

}  // namespace trueCauseNamedTest
