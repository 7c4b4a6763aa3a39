/*
 * Stores two four-component vectors as two text lines and reads such text back as eight
 * consecutive floats. The output is committed only after both lines were printed. Failures go to
 * refuseInput or endRun, and the code after those calls relies on them not returning.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/ArrayFiles.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "core/Vector4.h"

using Tessary::refuseInput;

void write_ends(const char* path, Tessary::Vector4 first, Tessary::Vector4 second) {
  Tessary::OutputFile output;
  if (!output.open(path, "w")) refuseInput("%s could not be opened\n", path);
  std::FILE* f = output.get();
  bool ok = true;
  for (const Tessary::Vector4* v : {&first, &second})
    ok = std::fprintf(f, "%f %f %f %f\n", (*v)[0], (*v)[1], (*v)[2], (*v)[3]) > 0 && ok;
  if (!ok || !output.commit()) refuseInput("%s could not be written\n", path);
}

// The caller provides room for eight floats; the first line written by write_ends fills values[0]
// to values[3], the second the rest.
void read_ends(const char* path, float* values) {
  std::FILE* f = Tessary::openInputFile(path, "r");
  if (!f) {
    // errno is saved first because the calls that follow may overwrite it before the message is
    // built.
    const int why = errno;
    // A file the input check refused was named with its reason already.
    if (Tessary::inputFileProblem(path) != nullptr) Tessary::endRun(1);
    Tessary::refuseInput("%s could not be read: %s\n", Tessary::printableText(path).c_str(),
                         std::strerror(why));
  }
  if (Tessary::fileIsEmpty(f)) {
    std::fclose(f);
    Tessary::refuseInput("%s\n", Tessary::fileIs(path, "empty").c_str());
  }
  Tessary::FieldReader fields(f);
  for (int i = 0; i < 8; ++i) {
    const Tessary::FieldReader::Result got = fields.number(values[i]);
    if (got == Tessary::FieldReader::NotNumber)
      Tessary::refuseInput("%s", fields.notNumberMessage(path).c_str());
    if (got != Tessary::FieldReader::Read)
      Tessary::refuseInput("%s does not hold eight numbers\n", path);
  }
  std::fclose(f);
}
