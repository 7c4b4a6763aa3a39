// The check of a command line against its word's declaration, in process:
// where each declared argument falls, what a missing one prints, and which
// numbers are refused before the body runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgumentDecl.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandTable.h"
#include "cli/GroupWords.h"

namespace argumentScanTest {

namespace {

using namespace gyrant;

int body(CommandContext&) { return 0; }

// One word declared with `declare`, in a table of its own.
template <class Declare>
CommandSpec declaredWord(Declare declare) {
  GroupWords w(CommandGroup::Mask);
  declare(w.unchecked(1, "-w", body));
  return assembleCommandTable({w}).front();
}

// The names the scan gives argv[2..], "-" where it gives none.
std::string layout(const CommandSpec& command, std::vector<std::string> words) {
  words.insert(words.begin(), {"/bin/g", "-w"});
  Argv a(words);
  Args args(a.argc(), a.argv());
  args.setCommand(command);
  args.scan();
  std::string out;
  for (int i = 2; i < a.argc(); ++i) {
    const Param* p = args.declared(i);
    out += std::string(i > 2 ? "|" : "") + (p != nullptr ? p->name : "-");
  }
  return out;
}

TEST(ArgumentScan, PlacesEachDeclaredArgument) {
  const CommandSpec plain = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), integer("count"), output(FileKind::Mesh, "out")});
  });
  const CommandSpec optionalTail = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), output(FileKind::Mesh, "out"),
            optional(integer("steps")), optional(real("rate"))});
  });
  const CommandSpec optionalMiddle = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), optional(input(FileKind::CurveSet, "curve")),
            output(FileKind::Mesh, "out")});
  });
  const CommandSpec listed = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), list(input(FileKind::VertexArray, "mask"), 1),
            real("threshold"), output(FileKind::Mesh, "out")});
  });
  const CommandSpec options = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), output(FileKind::Mesh, "out")})
        .options(4, {option("-theta", {real("max angle")}), flag("-inv"),
                     option("-pair", {integer("first"), word("second")}),
                     option("-wts", {list(real("weight"))})});
  });
  const CommandSpec leading = declaredWord([](GroupWords& w) {
    w.leadingOptions({option("-cutoff", {integer("cutoff")})})
        .args({integer("bw"), input(FileKind::Mesh, "mesh"),
               optional(output(FileKind::EulerAngles, "angles"))})
        .options(5, {flag("-v")});
  });
  // Two lists of one length, ended by the first option word.
  const CommandSpec pairs = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Image, "image"), list(input(FileKind::Mesh, "shape")),
            list(integer("id")), output(FileKind::Mesh, "out")})
        .options(6, {option("-flip_out", {output(FileKind::Report, "flip")})});
  });
  // One argument read and written, as -readtest does when given one.
  const CommandSpec fewer = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), optional(input(FileKind::CurveSet, "curve")),
            output(FileKind::Mesh, "out")})
        .fewest(1);
  });
  const CommandSpec forms = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), input(FileKind::EulerAngles, "angle file"),
            list(word("-")), output(FileKind::Mesh, "out")})
        .argsWhenCountAbove(6, {input(FileKind::Mesh, "mesh"), real("alpha"), real("beta"),
                                real("gamma"), list(word("-")), output(FileKind::Mesh, "out")});
  });
  struct Case {
    const CommandSpec* command;
    std::vector<std::string> words;
    const char* names;
  };
  const std::vector<Case> cases = {
      {&plain, {"a.m", "3", "b.m"}, "mesh|count|out"},
      {&optionalTail, {"a.m", "b.m"}, "mesh|out"},
      {&optionalTail, {"a.m", "b.m", "4"}, "mesh|out|steps"},
      {&optionalTail, {"a.m", "b.m", "4", "0.5"}, "mesh|out|steps|rate"},
      {&optionalMiddle, {"a.m", "b.m"}, "mesh|out"},
      {&optionalMiddle, {"a.m", "c.ucf", "b.m"}, "mesh|curve|out"},
      {&listed, {"a.m", "m1", "0.5", "b.m"}, "mesh|mask|threshold|out"},
      {&listed, {"a.m", "m1", "m2", "m3", "0.5", "b.m"}, "mesh|mask|mask|mask|threshold|out"},
      {&options, {"a.m", "b.m"}, "mesh|out"},
      {&options, {"a.m", "b.m", "-inv", "-theta", "1.5"}, "mesh|out|-|-|max angle"},
      {&options, {"a.m", "b.m", "-pair", "2", "-theta"}, "mesh|out|-|first|second"},
      // A value taken is then compared with the options declared after its
      // option, as the bodies' loops do, and no others.
      {&options, {"a.m", "b.m", "-pair", "2", "-theta", "-inv"}, "mesh|out|-|first|second|-"},
      // A list value runs to the next argument that begins with "-".
      {&options, {"a.m", "b.m", "-wts", "1", "2", "-inv"}, "mesh|out|-|weight|weight|-"},
      {&options, {"a.m", "b.m", "-wts", "-theta", "1"}, "mesh|out|-|-|max angle"},
      {&forms, {"a.m", "angles", "b.m"}, "mesh|angle file|out"},
      {&forms, {"a.m", "angles", "x", "b.m"}, "mesh|angle file|-|out"},
      {&forms, {"a.m", "1", "2", "3", "b.m"}, "mesh|alpha|beta|gamma|out"},
      {&pairs, {"i.img", "a.m", "b.m", "1", "2", "t.txt"}, "image|shape|shape|id|id|out"},
      {&pairs,
       {"i.img", "a.m", "b.m", "1", "2", "t.txt", "-flip_out", "f.txt"},
       "image|shape|shape|id|id|out|-|flip"},
      {&pairs, {"i.img", "a.m", "1", "t.txt", "-flip_out", "f.txt"}, "image|shape|id|out|-|flip"},
      // Lists that cannot share their arguments evenly are left to the body.
      {&pairs, {"i.img", "a.m", "b.m", "1", "t.txt"}, "image|-|-|-|out"},
      {&fewer, {"a.m"}, "mesh"},
      {&fewer, {"a.m", "b.m"}, "mesh|out"},
      {&fewer, {"a.m", "c.ucf", "b.m"}, "mesh|curve|out"},
      {&leading, {"8", "a.m"}, "bw|mesh"},
      {&leading, {"-cutoff", "4", "8", "a.m", "e.txt", "-v"}, "-|cutoff|bw|mesh|angles|-"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(layout(*c.command, c.words), c.names);
  }
}

TEST(ArgumentScan, TellsWhereEachOptionStands) {
  const CommandSpec command = declaredWord([](GroupWords& w) {
    w.leadingOptions({option("-cutoff", {integer("cutoff")})})
        .args({input(FileKind::Mesh, "mesh")})
        .options(3, {option("-theta", {real("max angle")}), flag("-inv")});
  });
  // Trailing options from argv[3], argv[5] once the leading option shifts them.
  Argv a({"/bin/g", "-w", "-cutoff", "3", "a.m", "-theta", "1", "-inv", "-theta", "2"});
  Args args(a.argc(), a.argv());
  args.setCommand(command);
  args.scan();
  EXPECT_EQ(args.optionPlaces("-cutoff"), std::vector<int>{2});
  EXPECT_EQ(args.optionPlaces("-theta"), (std::vector<int>{5, 8}));
  EXPECT_EQ(args.lastOption("-theta"), 8);
  EXPECT_TRUE(args.given("-inv"));
  // A value is never found as an option.
  EXPECT_FALSE(args.given("1"));
  EXPECT_EQ(args.lastOption("-sigma"), -1);
}

TEST(ArgumentScanDeathTest, RefusesBeforeTheBodyAndNamesTheArgument) {
  const CommandSpec listed = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), list(input(FileKind::VertexArray, "mask"), 1),
            real("threshold"), output(FileKind::Mesh, "out")})
        .reads("mesh mask_1 ... mask_n threshold out");
  });
  const CommandSpec options = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), integerOrWord("level", {"all"})})
        .options(4, {option("-theta", {real("max angle")})});
  });
  const CommandSpec leading = declaredWord([](GroupWords& w) {
    w.leadingOptions({option("-cutoff", {integer("cutoff")})})
        .args({integer("bw"), input(FileKind::Mesh, "mesh")});
  });
  const CommandSpec plain = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Mesh, "mesh"), integer("count"), output(FileKind::Mesh, "out")});
  });
  const CommandSpec pairs = declaredWord([](GroupWords& w) {
    w.args({input(FileKind::Image, "image"), list(input(FileKind::Mesh, "shape")),
            list(integer("id")), output(FileKind::Mesh, "out")})
        .options(6, {option("-flip_out", {output(FileKind::Report, "flip")}),
                     option("-pair", {integer("first"), word("second")}),
                     option("-wts", {list(real("weight"))})});
  });
  struct Case {
    const CommandSpec* command;
    std::vector<std::string> words;
    const char* refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {&listed, {"a.m", "m1", "0.5", "b.m"}, ""},
      {&listed,
       {"a.m", "m1", "m2", "half", "b.m"},
       "^gyrant -w: argument 4 \\(threshold\\) 'half' is not a number\n$"},
      {&listed,
       {"a.m", "0.5", "b.m"},
       "^usage: gyrant -w mesh mask_1 \\.\\.\\. mask_n threshold out\ngyrant -w: argument 4 "
       "\\(out\\) is missing\n$"},
      // One leading option opens the line; a second is the next argument.
      {&leading, {"-cutoff", "4", "8", "a.m"}, ""},
      {&leading,
       {"-cutoff", "4", "-cutoff", "a.m"},
       "^gyrant -w: argument 3 \\(bw\\) '-cutoff' is not a number\n$"},
      {&options, {"a.m", "all"}, ""},
      {&options, {"a.m", "7", "-theta", "2"}, ""},
      {&options, {"a.m", "some"}, "^gyrant -w: argument 2 \\(level\\) 'some' is not a number\n$"},
      {&options,
       {"a.m", "7", "-theta", "5k"},
       "^gyrant -w: argument 4 \\(max angle\\) '5k' is not a number\n$"},
      // A value missing at the end names its option.
      {&options,
       {"a.m", "7", "-theta"},
       "^usage: gyrant -w mesh level \\[-theta max_angle\\]\ngyrant -w: option -theta "
       "\\(argument 3\\) is missing its max angle\n$"},
      // An argument no declaration places is one more than the word reads;
      // a word where options go is an unknown option; a negative number
      // is a value.
      {&plain,
       {"a.m", "3", "b.m", "extra"},
       "^gyrant -w: argument 4 'extra' is more than -w reads\n$"},
      {&plain,
       {"a.m", "3", "b.m", "-x"},
       "^gyrant -w: argument 4 '-x' is not an option of -w, which takes none\n$"},
      {&options,
       {"a.m", "7", "-thta", "2"},
       "^gyrant -w: argument 3 '-thta' is not an option of -w \\(its options: -theta\\)\n$"},
      {&options,
       {"a.m", "7", "-theta", "2", "-1"},
       "^gyrant -w: argument 5 '-1' is more than -w reads\n$"},
      {&options, {"a.m", "7", "-theta", "-1"}, ""},
      {&pairs,
       {"i.img", "a.m", "1", "t.txt", "-flip_out", "f.txt", "x"},
       "^gyrant -w: argument 7 'x' is more than -w reads\n$"},
      {&pairs,
       {"i.img", "a.m", "1", "t.txt", "-pair", "2", "-flip_out", "1"},
       "^gyrant -w: argument 8 '1' is more than -w reads\n$"},
      {&pairs,
       {"i.img", "a.m", "1", "t.txt", "-wts", "1", "2", "-fli", "3"},
       "^gyrant -w: argument 8 '-fli' is not an option of -w \\(its options: -flip_out, -pair, -wts\\)\n$"},
      // Lists that cannot share their arguments evenly are left to the body.
      {&pairs, {"i.img", "a.m", "b.m", "1", "t.txt"}, ""},
      {&options,
       {"a.m"},
       "^usage: gyrant -w mesh level \\[-theta max_angle\\]\ngyrant -w: argument 2 \\(level\\) is "
       "missing\n$"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), {"/bin/g", "-w"});
    Argv a(words);
    Args args(a.argc(), a.argv());
    args.setCommand(*c.command);
    SCOPED_TRACE(words.back());
    if (*c.refusal == '\0') {
      args.scan();
    } else {
      // The usage line goes to standard output; the child sends that to
      // standard error, before the refusal, where the death test sees both.
      EXPECT_EXIT(
          {
            dup2(2, 1);
            args.scan();
          },
          ::testing::ExitedWithCode(1), c.refusal);
    }
  }
}

TEST(ArgumentDecl, DeclarationsThatCannotBeReadOneWayAreRefused) {
  const std::vector<std::vector<Param>> bad = {
      {list(input(FileKind::Mesh, "a")), input(FileKind::Mesh, "x"),
       list(input(FileKind::Mesh, "b"))},
      {list(input(FileKind::Mesh, "a")), optional(input(FileKind::Mesh, "b"))},
      {optional(input(FileKind::Mesh, "a")), output(FileKind::Mesh, "b"), optional(integer("c"))},
      {input(FileKind::Mesh, nullptr)},
      {Param{ArgKind::InputFile, "a", Param::Count::One, 0, {"x"}}},
      {input(FileKind::Mesh, "a"), optionalWithPrevious(input(FileKind::Mesh, "b"))},
      // A file of no kind, a number of one, and an output that is what an
      // input of the line is, on a line without that input.
      {input(FileKind::None, "a")},
      {[] {
        Param p = integer("count");
        p.file = FileKind::Mesh;
        return p;
      }()},
      {input(FileKind::Mesh, "a"), output(FileKind::MeshOrCurveSet, "b")},
  };
  for (const std::vector<Param>& positional : bad) {
    GroupWords w(CommandGroup::Mask);
    w.unchecked(1, "-w", body).args(positional);
    EXPECT_THROW(assembleCommandTable({w}), std::logic_error);
  }
  GroupWords w(CommandGroup::Mask);
  w.unchecked(1, "-w", body)
      .args({optional(input(FileKind::Mesh, "a")), output(FileKind::Mesh, "b")})
      .options(3, {flag("-v")});
  EXPECT_THROW(assembleCommandTable({w}), std::logic_error);
  // Meshes paired by their ids must be mesh inputs the word declares: not a
  // name it lacks, an output, or a curve set.
  for (const char* other : {"c", "out", "curves"}) {
    GroupWords p(CommandGroup::Mask);
    p.unchecked(1, "-w", body)
        .args({input(FileKind::Mesh, "a"), input(FileKind::CurveSet, "curves"),
               output(FileKind::Mesh, "out")})
        .comparedByVertex("a", other);
    EXPECT_THROW(assembleCommandTable({p}), std::logic_error) << other;
  }
  GroupWords fine(CommandGroup::Mask);
  fine.unchecked(1, "-w", body)
      .args({input(FileKind::Mesh, "a"), output(FileKind::Mesh, "out")})
      .options(3, {option("-map", {input(FileKind::Mesh, "map")})})
      .mapOf("map", "a");
  EXPECT_NO_THROW(assembleCommandTable({fine}));
}

TEST(ArgumentDecl, UsageNamesFollowTheDeclaration) {
  Signature s;
  s.leading = {option("-cutoff", {integer("cutoff")})};
  s.positional = {integer("bw"), input(FileKind::Mesh, "first mesh"),
                  optional(output(FileKind::EulerAngles, "euler angle file"))};
  EXPECT_EQ(usageNames(s), "[-cutoff cutoff] bw first_mesh (euler_angle_file)");
  s = Signature{};
  s.positional = {input(FileKind::Mesh, "standard mesh"), output(FileKind::Report, "output text"),
                  list(input(FileKind::Mesh, "shape mesh"))};
  s.optionsFrom = 2;
  EXPECT_EQ(usageNames(s), "standard_mesh output_text shape_mesh_1 ... shape_mesh_n");
  s = Signature{};
  s.positional = {input(FileKind::Kernel, "kernel"), optional(input(FileKind::CurveSet, "fibre 1")),
                  optionalWithPrevious(input(FileKind::CurveSet, "fibre 2")),
                  optional(output(FileKind::Report, "log"))};
  EXPECT_EQ(usageNames(s), "kernel (fibre_1 fibre_2) (log)");
  // A line given by hand must be the one the declaration makes, unless the
  // word declares only its options.
  GroupWords w(CommandGroup::Mask);
  w.unchecked(1, "-w", body).args({input(FileKind::Mesh, "mesh")}).reads("mesh_file");
  EXPECT_THROW(assembleCommandTable({w}), std::logic_error);
  GroupWords v(CommandGroup::Mask);
  v.unchecked(1, "-v", body).options(2, {flag("-x")}).reads("file_1 ... file_n [-x]");
  EXPECT_EQ(assembleCommandTable({v}).front().reads, "file_1 ... file_n [-x]");
}

}  // namespace

}  // namespace argumentScanTest
