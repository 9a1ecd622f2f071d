/*
 * Checks the glob pattern derived from the source text of an import argument. Literal text is kept
 * and escaped, computed parts become wildcards, and an argument that cannot be analysed gives no
 * pattern. The tables pair an expression with its expected pattern, where nullopt stands for no
 * pattern.
 */
#include "varlo/dev_dep/glob_from_expression.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace varlo::dev_dep {
namespace {

struct Case {
  const char* expression;
  std::optional<std::string> pattern;
};

TEST(GlobFromExpression, BuildsPatternsFromLiteralsAndComputedParts) {
  const Case cases[] = {
      {"'./locale/' + name", "./locale/**"},
      {"`./locale/${name}.json`", "./locale/**/*.json"},
      {"'./a' + v + '.js'", "./a*/**/*.js"},
      {"'./x/' + a + '/' + b + '.js'", "./x/**/**/*.js"},
      {"\"./x/\" + a", "./x/**"},
      {"`./x/${a}`", "./x/**"},
      {"`./x-${a}`", "./x-*/**"},
      {"`./x/${a}/${b}.js`", "./x/**/**/*.js"},
      {"`./x/${a}-${b}`", "./x/**/*-*/**"},
      // A run of computed operands is one wildcard.
      {"'./x/' + a + b.c + f(1, 2)", "./x/**"},
      {"'./x/' + a + '' ", "./x/**/*"},
      // Blanks and comments between operands.
      {"  './x/' /* dir */ +\n  name // the name\n", "./x/**"},
      // A `+` nested in brackets does not split the operand.
      {"'./x/' + f(a + b) + '.js'", "./x/**/*.js"},
      {"'./x/' + a[i + 1] + '.js'", "./x/**/*.js"},
      // Only the literal: a plain pattern.
      {"'./plain.js'", "./plain.js"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_from_expression(c.expression), c.pattern) << c.expression;
  }
}

TEST(GlobFromExpression, EscapesMetacharactersOfLiteralText) {
  EXPECT_EQ(glob_from_expression("'./[id]/' + x"), "./\\[id\\]/**");
  EXPECT_EQ(glob_from_expression("'./a(1){2}!*?' + x"), "./a\\(1\\)\\{2\\}\\!\\*\\?*/**");
  // Escapes stay as written, their backslash escaped in turn.
  EXPECT_EQ(glob_from_expression("'./a\\'b/' + x"), "./a\\\\'b/**");
  // The expression holds `\${x}`, an escaped dollar that opens no substitution, so its braces are
  // escaped as literal text and only `${y}` becomes a wildcard.
  EXPECT_EQ(glob_from_expression("`./\\${x}/${y}`"), "./\\\\$\\{x\\}/**");
}

TEST(GlobFromExpression, NoPatternWhenTheArgumentCannotBeAnalysed) {
  // The argument has to start with a literal. An empty one is enough when a computed part follows,
  // but alone it gives nothing.
  const Case cases[] = {
      {"name", std::nullopt},
      {"", std::nullopt},
      {"cond ? './a' : './b'", std::nullopt},
      {"path.join(dir, 'x')", std::nullopt},
      {"'./a'.concat(x)", std::nullopt},
      {"'./a', opts", std::nullopt},
      {"'./a' ? x : y", std::nullopt},
      {"`${dir}/x.js`", std::nullopt},
      {"''", std::nullopt},
      {"'' + x", "*/**"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_from_expression(c.expression), c.pattern) << c.expression;
  }
}

TEST(GlobFromExpression, UnterminatedLiteralsKeepThePatternSoFar) {
  EXPECT_EQ(glob_from_expression("'./a"), std::nullopt);
  // The newline ends the last literal early, so its text is dropped and the wildcard before it
  // stays.
  EXPECT_EQ(glob_from_expression("'./a/' + x + 'b\n'"), "./a/**");
  EXPECT_EQ(glob_from_expression("'./a/' + `${x}`"), "./a/");
  EXPECT_EQ(glob_from_expression("`./a/${x`"), "./a/**");
}

TEST(GlobFromExpression, NestingBeyondTheLimitGivesNoPattern) {
  // 1025 open brackets are one more than the limit allows; 1024 still pass.
  std::string deep = "'./a/' + " + std::string(1025, '(') + "x" + std::string(1025, ')');
  EXPECT_EQ(glob_from_expression(deep), std::nullopt);
  std::string fits = "'./a/' + " + std::string(1024, '(') + "x" + std::string(1024, ')');
  EXPECT_EQ(glob_from_expression(fits), "./a/**");
}

}  // namespace
}  // namespace varlo::dev_dep
