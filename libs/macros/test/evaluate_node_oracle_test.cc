// Random expressions from the part of the language where static evaluation and JavaScript agree
// (arithmetic without number-to-text conversion, comparisons, string joins, conditionals, bitwise
// operators on 32-bit operands, property reads), evaluated here and by Node.js.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "macro_test_support.h"

namespace varlo::macros {
namespace {

// Writes random expressions as source text, with one method for each result type. The three call
// each other with a smaller depth and end in literals at 0, so the text stays finite. Knowing the
// type of each part lets a method offer only operators that the evaluator accepts for it. Compound
// parts are wrapped in parentheses or delimit themselves, so precedence cannot regroup them.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // Division and remainder may meet a zero, so NaN and the infinities are possible results and the
  // renderer has to spell them as the test support does.
  std::string number(int depth) {
    if (depth <= 0) return number_literal();
    switch (pick(12)) {
      case 0:
        return "(" + number(depth - 1) + " + " + number(depth - 1) + ")";
      case 1:
        return "(" + number(depth - 1) + " - " + number(depth - 1) + ")";
      case 2:
        return "(" + number(depth - 1) + " * " + number(depth - 1) + ")";
      case 3:
        return "(" + number(depth - 1) + " / " + number(depth - 1) + ")";
      case 4:
        return "(" + number(depth - 1) + " % " + number(depth - 1) + ")";
      // Bases run from -10 to 9 and exponents from 0 to 3. The base has its own parentheses
      // because `-3 ** 2` is a syntax error in JavaScript.
      case 5:
        // Small integer powers only: for other operands V8's pow is not always correctly
        // rounded (68371.938 ** 3 is one unit in the last place off), the C library's is.
        return "((" + std::to_string(pick(20) - 10) + ") ** " + std::to_string(pick(4)) + ")";
      case 6:
        return "(-" + number(depth - 1) + ")";
      case 7:
        return "(" + boolean(depth - 1) + " ? " + number(depth - 1) + " : " + number(depth - 1) +
               ")";
      case 8:
        return "(" + string(depth - 1) + ").length";
      case 9: {
        static const char* ops[] = {"&", "|", "^", "<<", ">>", ">>>"};
        const char* op = ops[pick(6)];
        // The shift operators are the ones that start with `<` or `>`. Their count stays within 0
        // to 31, since the two sides treat some counts outside it differently; the other operators
        // take a full 32-bit operand.
        std::string right = op[0] == '<' || op[0] == '>' ? std::to_string(pick(32)) : int32();
        return "(" + int32() + " " + op + " " + right + ")";
      }
      case 10:
        // The index is 0 or 1, so it is always inside the two elements.
        return "([" + number(depth - 1) + ", " + number(depth - 1) + "][" +
               std::to_string(pick(2)) + "])";
      default:
        return "({ a: " + number(depth - 1) + ", 'b c': 1 }).a";
    }
  }

  std::string string(int depth) {
    if (depth <= 0) return string_literal();
    switch (pick(4)) {
      case 0:
        return "(" + string(depth - 1) + " + " + string(depth - 1) + ")";
      case 1:
        return "(" + boolean(depth - 1) + " ? " + string(depth - 1) + " : " + string(depth - 1) +
               ")";
      case 2:
        // Only strings are substituted. A number would be turned into text, and the two sides
        // spell some numbers differently.
        return "`<${" + string(depth - 1) + "}|${" + string(depth - 1) + "}>`";
      default:
        return "(typeof " + number(depth - 1) + ")";
    }
  }

  std::string boolean(int depth) {
    if (depth <= 0) return pick(2) ? "true" : "false";
    static const char* compare[] = {"<", "<=", ">", ">=", "===", "!==", "==", "!="};
    switch (pick(6)) {
      case 0:
        return "(" + number(depth - 1) + " " + compare[pick(8)] + " " + number(depth - 1) + ")";
      case 1:
        // Starting at 4 leaves just the equality operators, because the evaluator refuses to order
        // strings.
        return "(" + string(depth - 1) + " " + compare[4 + pick(4)] + " " + string(depth - 1) + ")";
      case 2:
        return "(!" + boolean(depth - 1) + ")";
      case 3:
        return "(" + boolean(depth - 1) + " && " + boolean(depth - 1) + ")";
      case 4:
        return "(" + boolean(depth - 1) + " || " + boolean(depth - 1) + ")";
      default:
        return "(" + boolean(depth - 1) + " ? " + boolean(depth - 1) + " : " + boolean(depth - 1) +
               ")";
    }
  }

  // `n` must be positive; the result lies in 0 to n - 1.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

 private:
  std::string number_literal() {
    switch (pick(5)) {
      case 0:
        return std::to_string(pick(10));
      case 1:
        return std::to_string(pick(100000)) + "." + std::to_string(pick(1000));
      case 2:
        return "0.1";
      case 3:
        // Powers up to 1e29 go far past 2^53, so sums with small numbers have to round.
        return "1e" + std::to_string(pick(30));
      default:
        return std::to_string(pick(7) + 1);
    }
  }
  std::string int32() {
    // Moves the unsigned draw down by 2^31 to cover the signed range: 0 becomes -2147483648 and
    // 4294967295 becomes 2147483647.
    std::int64_t v = static_cast<std::int64_t>(rng_()) - 2147483648LL;
    return v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v);
  }
  std::string string_literal() {
    // ASCII only: a String's length counts UTF-8 bytes here, UTF-16 units in JavaScript.
    static const char* words[] = {"''", "'a'", "'xyz'", "'h-'", "\"q\"", "'ab'"};
    return words[pick(6)];
  }

  std::mt19937 rng_;
};

// Renders a value the way the test support renders MacroValues.
constexpr const char* RENDER_JS = R"JS(
function num(x) {
  if (Number.isNaN(x)) return "NaN";
  if (x === Infinity) return "inf";
  if (x === -Infinity) return "-inf";
  if (Object.is(x, -0)) return "-0";
  let s = String(x);
  if (!s.includes("e")) return s;
  let [m, e] = s.split("e");
  const neg = m[0] === "-";
  if (neg) m = m.slice(1);
  const [i, f = ""] = m.split(".");
  const digits = i + f;
  const point = i.length + Number(e);
  let out;
  if (point <= 0) out = "0." + "0".repeat(-point) + digits;
  else if (point >= digits.length) out = digits + "0".repeat(point - digits.length);
  else out = digits.slice(0, point) + "." + digits.slice(point);
  return (neg ? "-" : "") + out;
}
function render(v) {
  if (typeof v === "number") return num(v);
  if (typeof v === "string") return '"' + v + '"';
  return String(v);
}
)JS";

// One Node.js process evaluates the whole batch and writes one line for each expression, so line
// `i` belongs to `exprs[i]`. This works because no generated string contains a line break.
TEST(EvaluateNodeOracle, RandomExpressionsAgreeWithNode) {
  constexpr int kCount = 3000;
  // The fixed seed repeats the same draws on each run. The text may still differ between
  // compilers, since C++ leaves open in which order the operands of `+` are evaluated.
  Generator gen(20261222);
  std::vector<std::string> exprs;
  for (int i = 0; i < kCount; ++i) {
    int kind = gen.pick(3);
    int depth = 1 + gen.pick(4);
    exprs.push_back(kind == 0   ? gen.number(depth)
                    : kind == 1 ? gen.string(depth)
                                : gen.boolean(depth));
  }

  // The process id keeps test runs going on at the same time from sharing files.
  std::string base = ::testing::TempDir() + "/varlo_evaluate_oracle_" + std::to_string(getpid());
  std::string script = base + ".js";
  std::string output = base + ".out";
  {
    // The enclosing block closes the stream, so the script is completely written before Node.js
    // starts.
    std::ofstream js(script);
    js << RENDER_JS << "const out = [];\n";
    for (const auto& e : exprs) js << "out.push(render(" << e << "));\n";
    // `process.argv[2]` is the first argument after the script, here the output path.
    js << "require('fs').writeFileSync(process.argv[2], out.join('\\n') + '\\n');\n";
  }
  std::string command = "node " + script + " " + output;
  ASSERT_EQ(std::system(command.c_str()), 0)
      << "Node.js is needed as the oracle of this test: `" << command << "` failed";
  std::ifstream in(output);
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  // Makes the pairing by index below valid; a lost line would shift each result after it.
  ASSERT_EQ(expected.size(), exprs.size());

  int mismatches = 0;
  for (std::size_t i = 0; i < exprs.size(); ++i) {
    std::string program = "m(" + exprs[i] + ")";
    std::string got = testing::eval_in(program);
    // The counter rises only on a mismatch and counts them all, but just the first ten are
    // printed.
    if (got != expected[i] && ++mismatches <= 10) {
      ADD_FAILURE() << exprs[i] << "\n  varlo: " << got << "\n  node:  " << expected[i];
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::remove(script.c_str());
  std::remove(output.c_str());
}

}  // namespace
}  // namespace varlo::macros
