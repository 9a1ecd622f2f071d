/*
 * Translates between condition names and ExportsCondition bits through one table, which
 * parse_condition searches by name and condition_name by bit. A name outside the table gives
 * nullopt.
 */
#include "varlo/resolver/exports_condition.h"

#include <array>
#include <utility>

namespace varlo::resolver {

namespace {

// The count has to match the rows: a larger one would pad the table with empty names, which an
// empty input would then match.
constexpr std::array<std::pair<std::string_view, ExportsCondition>, 18> CONDITION_NAMES = {{
    {"import", ExportsCondition::IMPORT},
    {"require", ExportsCondition::REQUIRE},
    {"module", ExportsCondition::MODULE},
    {"node", ExportsCondition::NODE},
    {"browser", ExportsCondition::BROWSER},
    {"worker", ExportsCondition::WORKER},
    {"worklet", ExportsCondition::WORKLET},
    {"electron", ExportsCondition::ELECTRON},
    {"development", ExportsCondition::DEVELOPMENT},
    {"production", ExportsCondition::PRODUCTION},
    {"types", ExportsCondition::TYPES},
    {"default", ExportsCondition::DEFAULT},
    {"style", ExportsCondition::STYLE},
    {"sass", ExportsCondition::SASS},
    {"less", ExportsCondition::LESS},
    {"stylus", ExportsCondition::STYLUS},
    {"react-server", ExportsCondition::REACT_SERVER},
    {"source", ExportsCondition::SOURCE},
}};

}  // namespace

std::optional<ExportsCondition> parse_condition(std::string_view name) {
  for (const auto& [text, bit] : CONDITION_NAMES) {
    if (text == name) return bit;
  }
  return std::nullopt;
}

// Compares whole values, so a combination of conditions is not split into its names; without an
// equal row the result is an empty view.
std::string_view condition_name(ExportsCondition bit) {
  for (const auto& [text, b] : CONDITION_NAMES) {
    if (b == bit) return text;
  }
  return {};
}

}  // namespace varlo::resolver
