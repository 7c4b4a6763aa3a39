/*
 * Checks three layers of per-element data: the "key=(value)" text an element carries, the chain of
 * trait objects hung on it, and the parser that splits such text into tokens. The chain tests hang
 * counting traits on vertices, edges, half-edges and faces, then check lookup by type, deletion
 * order and that the chain goes with its element. They share two globals across tests, so a trait
 * left alive by one test shows up in a later test's count.
 */
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "mesh/Elements.h"
#include "mesh/Parser.h"
#include "mesh/Trait.h"

namespace traitTest {

using namespace Tessary;

namespace {

TEST(TraitString, GetValue) {
  struct Case {
    const char* str;
    const char* key;
    const char* value;
  };
  // A key matches only as a whole word: "gb" and "norm" find nothing, and "xrgb" is passed over to
  // reach "rgb". A value without its closing parenthesis runs to the end of the text. A missing
  // key and an empty value both give "", so the result can't tell them apart.
  const Case cases[] = {
      {"rgb=(1 0 0) normal=(0 0 1)", "normal", "0 0 1"},
      {"rgb=(1 0 0) normal=(0 0 1)", "rgb", "1 0 0"},
      {"rgb=(1 0 0) normal=(0 0 1)", "gb", ""},
      {"rgb=(1 0 0) normal=(0 0 1)", "norm", ""},
      {"xrgb=(5) rgb=(1 2 3)", "rgb", "1 2 3"},
      {"fill=( )", "fill", " "},
      {"rgb=(1 2", "rgb", "1 2"},
      {"", "rgb", ""},
      {"a=() b=(x)", "a", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trait::getTraitValue(c.str, c.key), c.value) << c.str << " / " << c.key;
  }
}

TEST(TraitString, Update) {
  struct Case {
    const char* before;
    const char* after;
  };
  // A key already there is replaced where it stands; a missing one goes in front, with a space
  // only if other text follows.
  const Case cases[] = {
      {"", "rgb=(1 2 3)"},
      {"normal=(0 0 1)", "rgb=(1 2 3) normal=(0 0 1)"},
      {"rgb=(0 0 0) normal=(0 0 1)", "rgb=(1 2 3) normal=(0 0 1)"},
      {"normal=(0 0 1) rgb=(0 0 0)", "normal=(0 0 1) rgb=(1 2 3)"},
      {"xrgb=(5)", "rgb=(1 2 3) xrgb=(5)"},
  };
  for (const Case& c : cases) {
    std::string s = c.before;
    Trait::updateTraitString(s, "rgb", "1 2 3");
    EXPECT_EQ(s, c.after) << c.before;
  }
}

// Reading accepts an unclosed value, but updating does not: the end of the old value is unknown,
// so the string must stay as it was.
TEST(TraitString, UpdateWithMissingParenthesisReportsAndKeepsString) {
  std::string s = "rgb=(1 2";
  testing::internal::CaptureStderr();
  Trait::updateTraitString(s, "rgb", "1 2 3");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Trait string missing parenthesis: rgb=(1 2\n");
  EXPECT_EQ(s, "rgb=(1 2");
}

// Counts live A objects, T included, since T is built through A's constructor.
int gAlive = 0;
std::vector<int> gDeleted;
struct A : Trait {
  explicit A(int tag_ = 0) : tag(tag_) { ++gAlive; }
  ~A() override {
    --gAlive;
    gDeleted.push_back(tag);
  }
  int tag;
};
struct T : A {
  explicit T(int tag_) : A(tag_) {}
};
struct U : Trait {};

TEST(TraitChain, LookupByDynamicType) {
  Vertex v(1);
  attachTrait(v.trait(), new A(1));
  EXPECT_THROW(trait<T>(&v), std::bad_cast);
  attachTrait(v.trait(), new T(2));
  attachTrait(v.trait(), new A(3));
  // The chain now runs 3, 2, 1 from the newest. A(3) is not a T, so the lookup passes over it.
  EXPECT_EQ(trait<T>(&v).tag, 2);
  attachTrait(v.trait(), new T(4));
  EXPECT_EQ(trait<T>(&v).tag, 4);  // the newest
  EXPECT_EQ(trait<A>(&v).tag, 4);  // derived classes match too
  EXPECT_THROW(trait<U>(&v), std::bad_cast);

  // Detaching one keeps the others in order.
  EXPECT_TRUE(detachTrait(v.trait(), &trait<T>(&v)));
  EXPECT_EQ(trait<T>(&v).tag, 2);
  U stranger;
  EXPECT_FALSE(detachTrait(v.trait(), &stranger));
}

// New traits go to the head, so the chain is 3, 2, 1 and deleting from its tail gives 1, 2, 3.
// Earlier tests also append to gDeleted, hence the clear at the start.
TEST(TraitChain, ClearDeletesLastFirst) {
  gDeleted.clear();
  Face f(1);
  attachTrait(f.trait(), new A(1));
  attachTrait(f.trait(), new A(2));
  attachTrait(f.trait(), new A(3));
  Trait::clear(f.trait());
  EXPECT_EQ(f.trait(), nullptr);
  EXPECT_EQ(gDeleted, (std::vector<int>{1, 2, 3}));
  Trait::clear(f.trait());  // an empty chain stays empty
  EXPECT_EQ(f.trait(), nullptr);
  EXPECT_EQ(gAlive, 0);
}

TEST(TraitChain, ElementsFreeTheirChains) {
  {
    Edge e(1, 2);
    HalfEdge h;
    attachTrait(e.trait(), new A);
    attachTrait(h.trait(), new A);
    attachTrait(h.trait(), new T(0));
    // One trait on the edge and two on the half-edge; the closing brace destroys both elements
    // before the next check.
    EXPECT_EQ(gAlive, 3);
  }
  EXPECT_EQ(gAlive, 0);
}

// The text and the trait head share one word: every order of making,
// changing and dropping them keeps both, and a reference to the text stays
// good once it is made.
TEST(TraitChain, TextAndChainShareTheElementWordInEveryOrder) {
  enum Step { Text, Chain, Unchain, Append };
  const std::vector<std::vector<Step>> orders = {
      {Text, Chain},
      {Chain, Text},
      {Chain, Unchain, Text},
      {Text, Chain, Unchain},
      {Chain, Text, Unchain, Append, Chain},
      {Append, Chain, Append},
  };
  for (const auto& order : orders) {
    Face f(1);
    std::string* text = nullptr;
    std::string expected;
    Trait* head = nullptr;
    for (Step step : order) {
      switch (step) {
        case Text:
          f.string = "rgb=(1 2 3)";
          expected = "rgb=(1 2 3)";
          break;
        case Chain:
          attachTrait(f.trait(), new A(1));
          head = f.trait();
          break;
        case Unchain:
          Trait::clear(f.trait());
          head = nullptr;
          break;
        case Append:
          static_cast<std::string&>(f.string) += "x";
          expected += "x";
          break;
      }
      // The address is taken once, at the first step that leaves text, and must hold through the
      // later ones. In the fifth order it is taken at Text and outlives Unchain, Append and Chain.
      if (!text && !expected.empty()) text = &f.string.str();
      EXPECT_EQ(f.string, expected);
      EXPECT_EQ(f.trait(), head);
      EXPECT_EQ(static_cast<const Face&>(f).trait(), head);
      if (text) {
        EXPECT_EQ(text, &f.string.str());
      }
    }
    // Copies and moves carry the text, never the chain.
    ElementString copy = f.string;
    ElementString moved = std::move(copy);
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(moved.traitHead(), nullptr);
    EXPECT_EQ(f.trait(), head);
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(Parser, Tokens) {
  struct Case {
    const char* input;
    std::vector<std::pair<std::string, std::string>> tokens;
  };
  const std::string longValue(5000, '7');
  // Token values keep their parentheses, unlike those of getTraitValue. Characters between "=" and
  // "(" are dropped, so "k=xyz(4)" gives "(4)". "k=abc" still yields a token with an empty value,
  // while "k=" yields none.
  const Case cases[] = {
      {"a b=(1 2) c", {{"a", ""}, {"b", "(1 2)"}, {"c", ""}}},
      {"k=xyz(4)", {{"k", "(4)"}}},
      {"k=", {}},
      {"   ", {}},
      {"rgb=(1 2", {{"rgb", "(1 2"}}},
      {"=(3)", {{"", "(3)"}}},
      {"k=abc", {{"k", ""}}},
  };
  for (const Case& c : cases) {
    Parser p(c.input);
    std::vector<std::pair<std::string, std::string>> got;
    for (const Token& t : p.tokens) got.emplace_back(t.key, t.value);
    EXPECT_EQ(got, c.tokens) << c.input;
  }
  Parser big("x=(" + longValue + ") y");
  ASSERT_EQ(big.tokens.size(), 2u);
  EXPECT_EQ(big.tokens[0].value, "(" + longValue + ")");
  EXPECT_EQ(big.tokens[1].key, "y");
}

}  // namespace

}  // namespace traitTest
