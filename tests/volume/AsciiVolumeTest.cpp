// Text volume files: their layouts and round trips.
#include <gtest/gtest.h>

#include "VolumeFixtures.h"
#include "volume/FileIO_3D.h"

namespace asciiVolumeTest {

using namespace Tessary;

namespace {

// Each value spells its indices, and the fraction of an eighth is exact in float. The largest,
// 321.125, has six significant digits, just what the text form 3.21125e+02 can hold, so a round
// trip loses nothing.
floatArray3D sample() {
  return volfix::volumeOf(2, 3, 4,
                          [](long i, long j, long k) { return i + 10 * j + 100 * k + 0.125; });
}

int count(const std::string& s, char c) {
  return static_cast<int>(std::count(s.begin(), s.end(), c));
}

}  // namespace

TEST(AsciiVolume, SizedFileRoundTrip) {
  volfix::TempFolder dir;
  const floatArray3D v = sample();
  const std::string said = volfix::printed([&] { FileIO_3D::writeDAT3D(v, dir / "v.dat"); });
  EXPECT_EQ(said, "The preferred and faster way of writing is to use write_ascii() routines.\n\n");
  const std::string text = volfix::fileText(dir / "v.dat");
  EXPECT_EQ(text.substr(0, text.find('\n')), "2 3 4");
  // One line for the sizes and one for each run along the first index: 1 + 3 x 4 = 13.
  EXPECT_EQ(count(text, '\n'), 13);
  // First run: elements (0,0,0) and (1,0,0), each at least 5 wide, then a blank.
  EXPECT_EQ(text.substr(6, text.find('\n', 6) - 6), "0.125 1.125 ");
  long s0, s1, s2;
  // The sizes are read first because the caller has to make the volume; readDAT3D fills one that
  // already exists.
  FileIO_3D::getDAT3DInfo(dir / "v.dat", s0, s1, s2);
  EXPECT_EQ(s0, 2);
  EXPECT_EQ(s1, 3);
  EXPECT_EQ(s2, 4);
  floatArray3D back(s0, s1, s2);
  FileIO_3D::readDAT3D(back, dir / "v.dat");
  for (long i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(back.data[i], v.data[i]);

  floatArray3D one(1, 1, 1);
  one(0, 0, 0) = 1.0f;
  volfix::printed([&] { FileIO_3D::writeDAT3D(one, dir / "one.dat"); });
  // A single 1 is padded to the width of five, a case that the longer values above do not show.
  EXPECT_EQ(volfix::fileText(dir / "one.dat"), "1 1 1\n    1 \n");
}

TEST(AsciiVolume, ValueFilesRoundTripAndLeaveMarginsOut) {
  volfix::TempFolder dir;
  const floatArray3D v = sample();
  FileIO_3D::write_ascii(v, dir / "a");
  FileIO_3D::write_ascii(v, dir / "b", 3L);
  const std::string text = volfix::fileText(dir / "a.dat");
  EXPECT_EQ(text, volfix::fileText(dir / "b3.dat"));
  // 25 characters are the first run: two numbers of 11 characters, a blank after each, and the
  // line end.
  EXPECT_EQ(text.substr(0, 25), "1.25000e-01 1.12500e+00 \n");
  // Twelve runs, and an empty line after each of the four layers of the third index.
  EXPECT_EQ(count(text, '\n'), 4 * 3 + 4);
  floatArray3D back(2, 3, 4);
  // These files carry no size line, so the three sizes have to be passed in.
  volfix::printed([&] { FileIO_3D::readDAT3D(back, 2, 3, 4, dir / "a.dat"); });
  for (long i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(back.data[i], v.data[i]);
  EXPECT_EQ(volfix::printed([&] { FileIO_3D::readDAT3D(back, 2, 3, 4, dir / "a.dat"); }), "\n\n0");

  const floatArray3D w =
      volfix::volumeOf(4, 4, 4, [](long i, long j, long k) { return i + 4 * j + 16 * k; });
  // The number goes into the name m1, and a margin of one voxel is left out at both ends of each
  // axis. The first value kept is w(1, 1, 1) = 1 + 4 + 16 = 21, and the next layer starts at 37.
  FileIO_3D::write_ascii(w, dir / "m", 1L, 1L);
  EXPECT_EQ(volfix::fileText(dir / "m1.dat"),
            "2.10000e+01 2.20000e+01 \n2.50000e+01 2.60000e+01 \n\n"
            "3.70000e+01 3.80000e+01 \n4.10000e+01 4.20000e+01 \n\n");

  DoubleArray1D a(3);
  a(0) = 1.0;
  a(1) = -2.5;
  a(2) = 1e-7;
  FileIO_3D::write_ascii(a, dir / "d");
  EXPECT_EQ(volfix::fileText(dir / "d.dat"), "1.00000e+00 \n-2.50000e+00 \n1.00000e-07 \n");
  DoubleArray1D r(3);
  FileIO_3D::readDAT1D(r, dir / "d.dat");
  EXPECT_EQ(r(1), -2.5);
}

TEST(AsciiVolume, FailuresAreReported) {
  volfix::TempFolder dir;
  const floatArray3D v = sample();
  const std::string lost = dir / "no/x";
  // write_ascii prints its failure and returns, so it can be called in the test's own process. The
  // readers and writeDAT3D below end the run with status 1 instead.
  EXPECT_EQ(volfix::printed([&] { FileIO_3D::write_ascii(v, lost); }),
            "The file " + lost + ".dat could not be  opened\n");
  floatArray3D small(1, 1, 1);
  EXPECT_EXIT_SAYING(FileIO_3D::readDAT3D(small, lost), 1,
                     "Error reading " + lost + ": No such file or directory!!!\n");
  EXPECT_EXIT_SAYING(FileIO_3D::writeDAT3D(v, lost), 1,
                     "Error opening  " + lost + ": No such file or directory!!!\n");
  volfix::writeText(dir / "s.dat", "2 3 4\n1 2 3\n");
  // The file claims 2 x 3 x 4 and the volume has a single element, so the sizes must be refused
  // before a value is stored outside it. With a volume that fits, the same file fails later,
  // having 3 of its 24 numbers.
  EXPECT_EXIT_SAYING(FileIO_3D::readDAT3D(small, dir / "s.dat"), 1, "beyond the volume's");
  floatArray3D fits(2, 3, 4);
  EXPECT_EXIT_SAYING(FileIO_3D::readDAT3D(fits, dir / "s.dat"), 1, "holds fewer numbers");
}

// A number field is read whole: a count or a value with anything after its
// digits refuses the file instead of being read as its leading digits; a
// byte-order mark and line ends of any system read as the plain file.
TEST(AsciiVolume, FieldsAreReadWholeWhateverTheLineEnds) {
  volfix::TempFolder dir;
  const std::string plain = "1 1 2\n0.5 \n\n-1.5 \n\n";
  for (const std::string& text :
       {plain, std::string("\xEF\xBB\xBF") + plain, std::string("1 1 2\r0.5 \r\r-1.5 \r\r")}) {
    volfix::writeText(dir / "v.dat", text);
    floatArray3D back(1, 1, 2);
    FileIO_3D::readDAT3D(back, dir / "v.dat");
    EXPECT_EQ(back.data[0], 0.5f);
    EXPECT_EQ(back.data[1], -1.5f);
  }
  struct Case {
    const char* text;
    const char* field;
  };
  // Cut at the first odd character, these would read as 0, -1.5 and a count of 2 and give a wrong
  // volume without a word. The word nan is refused as well, though common number parsers accept
  // it.
  const Case cases[] = {{"1 1 2\n0,5\n-1.5\n", "0,5"},
                        {"1 1 2\n0.5\n-1.5x\n", "-1.5x"},
                        {"1 1 2.5\n0.5\n-1.5\n", "2.5"},
                        {"1 1 2\n0.5\nnan\n", "nan"}};
  for (const Case& c : cases) {
    volfix::writeText(dir / "bad.dat", c.text);
    floatArray3D back(1, 1, 2);
    EXPECT_EXIT_SAYING(
        FileIO_3D::readDAT3D(back, dir / "bad.dat"), 1,
        "text volume file " + (dir / "bad.dat") + ": '" + c.field + "' is not a number\n");
  }
}

}  // namespace asciiVolumeTest
