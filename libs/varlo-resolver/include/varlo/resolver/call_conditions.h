// The conditions given by the caller of one resolution.
#pragma once

#include <string>
#include <vector>

#include "varlo/resolver/exports_condition.h"

namespace varlo::resolver {

struct CallConditions {
  ExportsCondition conditions = ExportsCondition::NONE;  // known names requested for this call
  std::vector<std::string> custom_conditions;            // other names, in the caller's order

  // Both empty: the resolver's own conditions apply unchanged.
  bool empty() const { return is_empty(conditions) && custom_conditions.empty(); }

  // Sorts each name of a packageConditions list into a known bit or a custom text.
  template <class Names>
  static CallConditions from_names(const Names& names) {
    CallConditions c;
    for (const auto& name : names) {
      if (auto bit = parse_condition(name)) {
        c.conditions |= *bit;
      } else {
        c.custom_conditions.emplace_back(name);
      }
    }
    return c;
  }
};

}  // namespace varlo::resolver
