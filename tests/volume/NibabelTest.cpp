// Analyze pairs against nibabel's Analyze loader, both ways: what we write
// loads there with its dimensions, voxel sizes, type and voxels, and what it
// writes, in either byte order, loads here with the same voxels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "VolumeFixtures.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"

namespace nibabelTest {

using namespace Tessary;

namespace {

// A Python interpreter that can import nibabel, or "" when none can.
std::string nibabelPython() {
  // The absolute path is tried first because a Debian package installs nibabel for the system
  // interpreter, while the python3 found through PATH may be another one without it, such as a
  // virtual environment.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const std::string probe =
        std::string(candidate) + " -c 'import nibabel, numpy' >/dev/null 2>&1";
    // The status is 0 only when the shell found the candidate and both imports succeeded, so a
    // missing interpreter and a missing module alike move the loop on.
    if (std::system(probe.c_str()) == 0) return candidate;
  }
  return "";
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would run on. It expands to several
// statements and declares the variable, so it must stand directly in the test body.
#define REQUIRE_NIBABEL(python)                                                         \
  const std::string python = nibabelPython();                                           \
  if (python.empty())                                                                   \
    GTEST_SKIP() << "python3 with nibabel is not installed (Debian: python3-nibabel); " \
                    "the Analyze files are not checked against nibabel";

// The script receives the folder as sys.argv[1] and leaves its results there. Both paths are
// single-quoted for the shell, so the folder may contain spaces but no single quote.
bool runPython(const std::string& python, const std::string& script, const std::string& folder) {
  volfix::writeText(folder + "/check.py", script);
  const std::string command =
      python + " '" + folder + "/check.py' '" + folder + "' > '" + folder + "/python.log' 2>&1";
  const bool ok = std::system(command.c_str()) == 0;
  // The Python traceback becomes the failure text; the log has to be read now, while the caller's
  // temporary folder still exists.
  if (!ok) ADD_FAILURE() << volfix::fileText(folder + "/python.log");
  return ok;
}

// On the 5 x 4 x 3 volumes used here the values run from -7.5 at (0, 3, 0) to 25.25 at (4, 0, 2).
// They are multiples of 0.125, hence exact in float and double, which lets the tests compare with
// EXPECT_EQ.
double voxel(long i, long j, long k) {
  return 0.75 * i - 2.5 * j + 11.0 * k + 0.125 * ((i * j + k) % 5);
}

}  // namespace

TEST(Nibabel, ImagesWeWriteLoadThereWithTheirGeometryTypeAndVoxels) {
  REQUIRE_NIBABEL(python);
  volfix::TempFolder dir;
  // The three sizes differ, and so do the three steps, so exchanged axes cannot pass unnoticed.
  Grid3D g = volfix::grid(5, 4, 3, 1.0f, 0.5f, 2.0f);
  const floatArray3D v = volfix::volumeOf(5, 4, 3, voxel);
  floatArray3D forSigned = v;
  // The unsigned image is expected back as int16, so its values must stay in the range both types
  // share. The largest here is 25.25 * 100 = 2525.
  const floatArray3D positive = volfix::volumeOf(5, 4, 3, [](long i, long j, long k) {
    return std::fabs(voxel(i, j, k)) * 100.0;  // below 32768 after the scale
  });
  volfix::printed([&] {
    FileIO_3D::write_bin_ssi(forSigned, dir / "s.img", dir / "s.hdr", 256, &g);
    FileIO_3D::write_bin_usi(positive, dir / "u.img", dir / "u.hdr", 1, &g);
    FileIO_3D::write_bin_uc(v, dir / "c.img", dir / "c.hdr", &g);
  });
  // Each image gives two lines: name, sizes, volume count, steps and type, then the voxels with x
  // running fastest. The reading code below depends on this order.
  const std::string script = R"(
import sys, nibabel as nib, numpy as np
d = sys.argv[1]
with open(d + '/report.txt', 'w') as out:
    for name in ('s', 'u', 'c'):
        img = nib.AnalyzeImage.from_filename(d + '/' + name + '.hdr')
        data = np.asanyarray(img.dataobj)
        # dim[0] is 4 with dim[4] = 1: a 4-D image of one volume.
        out.write('%s %s %d %s %s\n' % (name, ' '.join(map(str, img.shape[:3])),
                  int(np.prod(img.shape[3:])), ' '.join('%g' % z for z in img.header.get_zooms()[:3]),
                  data.dtype.name))
        out.write(' '.join(str(int(x)) for x in data.flatten(order='F')) + '\n')
)";
  ASSERT_TRUE(runPython(python, script, dir.path()));
  std::istringstream report(volfix::fileText(dir / "report.txt"));
  struct Case {
    const char* name;
    const char* dtype;
    // Maps a voxel of v to the integer expected in the file. For "u", 11.125 at (0, 0, 1) becomes
    // 1112.5 and is cut to 1112; for "c", a voxel of exactly 0 counts as not positive and gives 0.
    double (*stored)(double);
  } cases[] = {{"s", "int16", [](double x) { return std::trunc(x * 256.0 / 0.5); }},
               {"u", "int16", [](double x) { return std::trunc(std::fabs(x) * 100.0); }},
               {"c", "uint8", [](double x) { return x > 0.0 ? 1.0 : 0.0; }}};
  // The report is one stream read front to back, so the cases must keep the order of the names in
  // the script.
  for (const Case& c : cases) {
    std::string name, dtype;
    long m, n, p, volumes;
    double dx, dy, dz;
    report >> name >> m >> n >> p >> volumes >> dx >> dy >> dz >> dtype;
    EXPECT_EQ(volumes, 1);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(p, 3);
    EXPECT_EQ(dx, 1.0);
    EXPECT_EQ(dy, 0.5);
    EXPECT_EQ(dz, 2.0);
    EXPECT_EQ(dtype, c.dtype) << c.name;
    // i is innermost to match the Fortran order in which the script flattens the data.
    for (long k = 0; k < 3; ++k)
      for (long j = 0; j < 4; ++j)
        for (long i = 0; i < 5; ++i) {
          double value = 0.0;
          report >> value;
          const float x = v(i, j, k);
          EXPECT_EQ(value, c.stored(x)) << c.name << " at " << i << j << k;
        }
  }
}

TEST(Nibabel, ImagesNibabelWritesLoadHereInBothByteOrders) {
  REQUIRE_NIBABEL(python);
  volfix::TempFolder dir;
  // The script scales the values to suit each type before truncating: uint8 gets at most 126 and
  // the integers at most 2525 in size, so nothing wraps. The array already has the header's type
  // when saved, and the text file beside each pair records those same values, with 17 digits so
  // that doubles survive the round trip.
  const std::string script = R"(
import sys, nibabel as nib, numpy as np
d = sys.argv[1]
i, j, k = np.meshgrid(np.arange(5), np.arange(4), np.arange(3), indexing='ij')
values = 0.75 * i - 2.5 * j + 11.0 * k + 0.125 * ((i * j + k) % 5)
for order, tag in (('<', 'le'), ('>', 'be')):
    for dtype in ('int16', 'uint8', 'int32', 'float32', 'float64'):
        data = values.astype(np.float64)
        if dtype == 'uint8':
            data = np.abs(data) * 5
        elif dtype in ('int16', 'int32'):
            data = data * 100
        data = np.trunc(data).astype(dtype) if dtype[0] in 'iu' else data.astype(dtype)
        hdr = nib.AnalyzeHeader(endianness=order)
        hdr.set_data_dtype(dtype)
        hdr.set_data_shape(data.shape)
        hdr.set_zooms((1.5, 2.0, 0.5))
        img = nib.AnalyzeImage(data, np.diag([1.5, 2.0, 0.5, 1.0]), header=hdr)
        nib.save(img, '%s/%s_%s.img' % (d, dtype, tag))
        np.savetxt('%s/%s_%s.txt' % (d, dtype, tag), data.flatten(order='F').astype(np.float64), fmt='%.17g')
)";
  ASSERT_TRUE(runPython(python, script, dir.path()));
  for (const char* dtype : {"int16", "uint8", "int32", "float32", "float64"})
    for (const char* tag : {"le", "be"}) {
      const std::string base = dir / (std::string(dtype) + "_" + tag);
      Grid3D g;
      floatArray3D v;
      // The temporary string behind c_str() lives until the end of the full expression, so the
      // pointer stays valid throughout the call.
      volfix::printed(
          [&] { v = INIT_img3D::read_img(base + ".hdr", (base + ".img").c_str(), &g, false); });
      EXPECT_EQ(g.m, 5) << base;
      EXPECT_EQ(g.n, 4) << base;
      EXPECT_EQ(g.p, 3) << base;
      EXPECT_EQ(g.dx, 1.5f) << base;
      EXPECT_EQ(g.dz, 0.5f) << base;
      std::istringstream want(volfix::fileText(base + ".txt"));
      for (long k = 0; k < 3; ++k)
        for (long j = 0; j < 4; ++j)
          for (long i = 0; i < 5; ++i) {
            double value = 0.0;
            want >> value;
            // The volume holds floats, so the expected double is rounded to float before the exact
            // comparison.
            EXPECT_EQ(v(i, j, k), static_cast<float>(value)) << base << " at " << i << j << k;
          }
    }
}

#undef REQUIRE_NIBABEL

}  // namespace nibabelTest
