// tsconfig.json as written: the options the resolver uses, decoded strictly from the text
// (comments and trailing commas already blanked), before `extends` is applied.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varlo/resolver/specifier.h"
#include "varlo/support/json_reader.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

// One `compilerOptions.paths` entry: the key as a specifier and its candidate texts.
struct TsConfigPathsEntry {
  Specifier key;
  std::vector<std::string> targets;
};

// The value of `compilerOptions`.
struct SerializedTsConfig {
  std::optional<std::string> base_url;
  // In file order; a key written twice keeps its first place and its last value.
  std::optional<std::vector<TsConfigPathsEntry>> paths;
  std::optional<std::vector<std::string>> module_suffixes;
};

// The whole file.
struct SerializedTsConfigWrapper {
  SerializedTsConfig compiler_options;
  std::vector<Specifier> extends;
};

// Decodes `text`. Any value of an unexpected shape fails the whole file.
Result<SerializedTsConfigWrapper, support::JsonError> decode_tsconfig(std::string_view text);

}  // namespace varlo::resolver
