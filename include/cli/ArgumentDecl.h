#ifndef GYRANT_CLI_ARGUMENTDECL_H
#define GYRANT_CLI_ARGUMENTDECL_H

#include <cfloat>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mesh/SharedIds.h"

// What a command word reads, declared on its row of the word table:
//
//   w.checked(56, "-simplify", 4, simplifyUsage, runSimplify)
//       .args({input(FileKind::Mesh, "input mesh"), integer("target face count").atLeast(0),
//              output(FileKind::Mesh, "output mesh")})
//       .options(5, {option("-angle_wt", {real("angle weight")}),
//                    option("-theta", {real("max angle")}), flag("-inv")});
//
// Before the body runs, the dispatch checks the command line against the
// declaration (ArgumentScan.h): every declared position that must be there
// is there, every number parses whole and lies in the range its word gives
// it (a count of at least 1, a sigma above 0), every output can be
// created, and no output costs a file: none is the same file as an input
// of another kind (the kind each file argument declares; FileKinds.h) or as
// another output, nor named as a kind or format the word does not write
// there, nor an existing file (or side file) that does not read as what the
// word writes there. A declaration refuses what the body would refuse anyway
// or what has no meaning for the word (a negative sigma, a float value past
// the float range); it moves the refusal before any work and names the
// argument in the message.
//
// Positions. The positional arguments are listed in command-line order from
// argv[2] (after any leading options):
//   - plain ones stand at the next position;
//   - an `optional` one is read when the command line reaches it (for a word
//     with arguments counted from the end, when it lies before them);
//   - a `list` takes every argument between the ones before it and the
//     ones after it, which are then counted from the end of the line (of
//     the positional arguments: with options declared, those end at the
//     first argument from the options' place on that begins with "-");
//     several lists in a row are of one length and share those arguments
//     evenly (-align_ROIs: shapes, then their ids), or, when they cannot,
//     are left to the body.
// Options. `leadingOptions` may open the line (looked for in one pass, each
// in turn at the argument at hand, and consumed with its values, shifting
// the positional arguments); `options(from, ...)` are
// looked for from argv[from] (shifted likewise) to the end, each followed
// by its values (a value missing at the end is left to the body; a last
// value that is a list takes every following argument that does not begin
// with "-"); a value missing at the end names its option.
//
// Nothing else may stand on the line: an argument the declaration gives no
// place is refused before the body runs, as an unknown option where the
// word reads options and it looks like one (a negative number is a value),
// else as one more than the word reads. So is a word that looks like an
// option where a leading option may stand, and an output named like an
// option (a file "-cutofff" is a misspelt option far more often than a
// name). An option the word declares `notHere` is refused with its reason;
// an option without the one it needs, or list options whose values do not
// pair, are refused naming both; lists whose arguments do not share evenly
// are refused as the word declares (`listedFiles`). A word that reads past its
// declaration by a count it cannot express says so (`readsAnyMore`) and is
// told only of unknown options. They are looked for as the bodies' option
// loops do: at each place, every option in declared order, a value taken
// then standing where the next options are compared.
namespace gyrant {

class Args;

// What a file holds, declared with each file argument. Outputs of a kind
// are written as FileKinds.h tells; an input of one kind is never replaced by
// an output of another, nor an existing file that does not read as the
// kind written there (writtenOver, FileKinds.h).
enum class FileKind {
  None,  // not a file
  // Surfaces and curves.
  Mesh,            // a surface, read in any mesh format, written as .m text
  ByuMesh,         // a surface written as BYU (a mesh for the rule above)
  PolygonObject,   // a polygon object file (not Wavefront OBJ)
  CurveSet,        // .ucf curves
  MeshOrCurveSet,  // a curve set where the name ends in "ucf", else a mesh;
                   // an output is what the line's input of this kind is
  WarpField,       // a sphere warp field, kept as the vertex positions of a mesh
  // Images.
  Image,     // an Analyze pair (an input may be a NIfTI-1 .nii)
  BmpImage,  // a BMP picture
  // Raw float32 arrays.
  VertexArray,     // one value per vertex of a mesh
  PointArray,      // one value per point of a curve set
  CornerArray,     // one value per face corner of a mesh (three a face)
  EdgeArray,       // one value per edge of a mesh
  GridArray,       // one value per sample of the regular sphere
  HemispherePair,  // the grid values of both hemispheres, one after the other
  Profile,         // values along a curve (thickness, cross-section area, ...)
  OffsetMap,       // a curve registration's offsets
  MetricTensors,   // three values per sample of the closed regular sphere
  SparseMatrix,    // a sparse matrix stored as raw values
  Eigenvalues,     // a kernel's eigenvalues, one per network
  Weights,         // weights, one per channel or network
  Kernel,          // a connectivity kernel, as text or binary
  // Text, and transform records.
  Matrix,        // a 4x4 matrix
  EulerAngles,   // three Euler angles
  AirRecord,     // an AIR transform record
  LandmarkWarp,  // a landmark-warp (.lmw) transform
  FileList,      // file names, one a line
  NumberList,    // numbers, one a line (values, radii, p-values)
  VertexList,    // vertex ids
  LandmarkList,  // vertex ids with radii
  PointList,     // point coordinates
  EndsFile,      // the ends of a medial curve
  Report,        // measures and other results, as text
};

// A file a word writes into the working directory under a name of its
// own, and what it writes there.
struct SideFile {
  std::string name;
  FileKind kind;
};

// The side files a word writes, whatever its arguments, for the command
// line at hand.
using SideFileNames = std::function<std::vector<SideFile>(const Args&)>;

enum class ArgKind {
  InputFile,
  OutputFile,
  Word,           // a word or text read as it stands
  Integer,        // a decimal integer in the range of int
  Real,           // a finite real
  IntegerOrWord,  // an integer, or one of the words listed (any word when none is)
  RealOrWord,     // a real, or one of the words listed (any word when none is)
};

struct Param {
  enum class Count { One, Optional, List };

  ArgKind kind;
  // As the word's argument table names it ("target face count"); the
  // generated usage line writes it with underscores.
  const char* name;
  Count count = Count::One;
  // For a list, the fewest arguments it takes.
  int minimum = 0;
  // For the ...OrWord kinds: the words accepted in a number's place.
  std::vector<std::string> words = {};
  // An optional argument read only together with the optional one before
  // it; the usage line names the two in one pair of parentheses.
  bool withPrevious = false;
  // The range of a number (a word accepted in its place is not checked):
  // from `low` (excluded when `aboveLow`) to `high`.
  double low = -DBL_MAX;
  bool aboveLow = false;
  double high = DBL_MAX;
  // Only the powers of two of the range are taken (a bandwidth of the
  // spherical-harmonic transform).
  bool powerOfTwo = false;
  // What the range is, told after it in a refusal.
  const char* rangeWhat = nullptr;
  // What a file argument holds. An output image (FileKind::Image) names an
  // Analyze pair (imageOutputProblem in volume/AnalyzeHeader.h), both of
  // whose files are checked.
  FileKind file = FileKind::None;

  Param atLeast(double v) const {
    Param p = *this;
    p.low = v;
    return p;
  }
  Param above(double v) const {
    Param p = atLeast(v);
    p.aboveLow = true;
    return p;
  }
  Param atMost(double v) const {
    Param p = *this;
    p.high = v;
    return p;
  }
  Param between(double lo, double hi) const { return atLeast(lo).atMost(hi); }
  // Stored as a float (a value array, a colour, a vertex coordinate).
  Param asFloat() const { return between(-FLT_MAX, FLT_MAX); }
  // The powers of two from lo to hi, which are `what`.
  Param powersOfTwo(double lo, double hi, const char* what) const {
    Param p = between(lo, hi);
    p.powerOfTwo = true;
    p.rangeWhat = what;
    return p;
  }
  bool ranged() const { return low > -DBL_MAX || aboveLow || high < DBL_MAX; }
};

struct OptionDecl {
  const char* word;
  std::vector<Param> values;
  // Set where the option cannot act on this word though its family's usage
  // text names it: why, told when it is given ("applies to the sphere forms
  // only"). The word's line of names and README line leave it out.
  const char* notHere = nullptr;
};

// An option that must not stand on the line without another (`needs`), as
// -tar_atts needs -tmp_atts; with `sameCount`, two list options whose values
// pair one to one, so that each gives as many as the other.
struct OptionNeed {
  const char* option;
  const char* needs;
  bool sameCount = false;
  // Why, told after the refusal where the need is not plain from the names.
  const char* because = nullptr;
};

// Two numbers of one line, named by their declarations, the first no larger
// than the second (`strict`: smaller): a minimum and its maximum.
struct NumberOrder {
  const char* low;
  const char* high;
  bool strict = false;
};

// Two mesh arguments whose vertices pair by id: a surface and its spherical
// map, or two meshes compared vertex by vertex. They must share their vertex
// and face ids (mesh/SharedIds.h); `open` says which may be the open regular
// grid of the other's closed grid, the one whose ids the body looks up in
// the other (none where the body needs the two alike). The pair is checked
// as the body reads the second of the two (CommandContext), and one that
// does not pair is refused, whichever is read first, naming both files and
// both counts. `first` and `second` name mesh inputs the word declares; the
// same name twice pairs every file of a list with the list's first.
enum class Pairing { SurfaceAndMap, VertexByVertex };

struct MeshPairing {
  const char* first;
  const char* second;
  Pairing how;
  Tessary::OpenGrid open;
};

struct Signature {
  bool declared = false;
  std::vector<OptionDecl> leading;
  std::vector<Param> positional;
  // Other positional forms, each read when argc is above its count (the
  // highest count that argc exceeds chooses): -rotate reads an angle file,
  // or with argc above 6 three angles.
  std::vector<std::pair<int, std::vector<Param>>> countForms;
  // argv index from which trailing options are looked for (before the shift
  // of leading options); 0 when the word takes none.
  int optionsFrom = 0;
  std::vector<OptionDecl> options;
  // The fewest positional arguments the word runs with, where that is fewer
  // than its declaration names (-readtest reads and writes one file when
  // given one); -1 for the count the declaration implies.
  int fewest = -1;
  // The word reads arguments past its declaration by a count the
  // declaration cannot express; the scan leaves them to the body instead
  // of refusing them as surplus.
  bool readsAnyMore = false;
  // Options that need others on the line; checked after the options are
  // found, before the numbers.
  std::vector<OptionNeed> optionNeeds;
  // Numbers whose order the line must keep; checked with the numbers, the
  // later argument told.
  std::vector<NumberOrder> orders;
  // Several lists in a row whose arguments must share evenly: what they
  // hold ("curve files") and why they pair ("source and target sets pair"),
  // told for a count that does not share. Without it such a line's lists
  // are left to the body.
  const char* listedFiles = nullptr;
  const char* listsPairBecause = nullptr;
  // Mesh arguments paired by their vertex and face ids.
  std::vector<MeshPairing> meshPairings;
  // Its fixed-name side files. The scan refuses a line on which one of them
  // is the file an argument names (the same file, however reached): an
  // input, which the run would replace, or a declared output, as two
  // outputs naming one file are (one result would be lost); and one on
  // which one of them exists and does not read as its kind, as for any
  // output.
  SideFileNames sideFiles;
};

inline Param input(FileKind file, const char* name) {
  Param p{ArgKind::InputFile, name};
  p.file = file;
  return p;
}
inline Param output(FileKind file, const char* name) {
  Param p{ArgKind::OutputFile, name};
  p.file = file;
  return p;
}
inline Param word(const char* name) { return {ArgKind::Word, name}; }
inline Param integer(const char* name) { return {ArgKind::Integer, name}; }
inline Param real(const char* name) { return {ArgKind::Real, name}; }
inline Param integerOrWord(const char* name, std::vector<std::string> words = {}) {
  return {ArgKind::IntegerOrWord, name, Param::Count::One, 0, std::move(words)};
}
inline Param realOrWord(const char* name, std::vector<std::string> words = {}) {
  return {ArgKind::RealOrWord, name, Param::Count::One, 0, std::move(words)};
}

inline Param optional(Param p) {
  p.count = Param::Count::Optional;
  return p;
}
inline Param optionalWithPrevious(Param p) {
  p.count = Param::Count::Optional;
  p.withPrevious = true;
  return p;
}
inline Param list(Param p, int minimum = 0) {
  p.count = Param::Count::List;
  p.minimum = minimum;
  return p;
}

inline OptionDecl flag(const char* word) { return {word, {}}; }
inline OptionDecl option(const char* word, std::vector<Param> values) {
  return {word, std::move(values)};
}
// `o`, refused on this word with `why` (OptionDecl::notHere).
inline OptionDecl notHere(OptionDecl o, const char* why) {
  o.notHere = why;
  return o;
}

// Throws std::logic_error naming `word` when the declaration cannot be read
// one way only, or a file argument has no kind (or a kind without a file):
// lists apart, a list and an optional argument, an optional
// argument among those counted from the end, options after those, an option
// without a word, an option's value that is optional, a list before its
// last value, an option need naming an option the word does not declare (or
// pairing counts of options that take no list), a reason for lists to
// pair without several lists to pair, an order of numbers it does not
// declare, or a mesh pairing of names that are not mesh inputs it declares.
void validateSignature(const char* word, const Signature& signature);

// The names a word without a usage text prints after "usage: gyrant WORD ":
// plain ones bare, optional ones in parentheses, a list as
// "name_1 ... name_n", options in brackets with their values' names.
std::string usageNames(const Signature& signature);

// "input file", "integer", ... for messages.
const char* kindName(ArgKind kind);

// What a number outside `p`'s range is told: "at least 1", "above 0",
// "between 0 and 1", "at most 180", "a power of two from 4 to 1024, a
// bandwidth of the spherical-harmonic transform".
std::string rangeText(const Param& p);

}  // namespace gyrant

#endif
