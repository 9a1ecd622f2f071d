// Graphical text reports of diagnostics: the message, the file name with line and column, and
// the quoted source lines with the spans marked.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "varlo/js/diagnostics.h"
#include "varlo/js/source_registry.h"

namespace varlo::js {

enum class ReportTheme : std::uint8_t {
  // ASCII characters only, no colour.
  Ascii,
  // Unicode box-drawing characters, no colour.
  Unicode,
  // Unicode box-drawing characters with ANSI colours.
  UnicodeColor,
};

// The facts of the process environment that choose the default theme.
struct TerminalFacts {
  bool stdout_is_terminal = false;
  bool stderr_is_terminal = false;
  // The value of NO_COLOR, when it is set.
  std::optional<std::string> no_color;
};

// Plain ASCII when standard output or standard error is not a terminal; Unicode without colour
// when NO_COLOR is set to anything other than "0"; Unicode with colour otherwise.
ReportTheme default_theme(const TerminalFacts& facts);

// Reads the facts of the current process (isatty on descriptors 1 and 2, NO_COLOR).
TerminalFacts current_terminal_facts();

class ReportRenderer {
 public:
  explicit ReportRenderer(ReportTheme theme) : theme_(theme) {}
  // The renderer with the default theme for the current process.
  static ReportRenderer for_current_process() {
    return ReportRenderer(default_theme(current_terminal_facts()));
  }

  ReportTheme theme() const { return theme_; }

  // Appends the report of one diagnostic; it ends with a line break.
  void render(std::string& out, const Diagnostic& diagnostic, const SourceRegistry& registry) const;
  std::string render(const Diagnostic& diagnostic, const SourceRegistry& registry) const {
    std::string out;
    render(out, diagnostic, registry);
    return out;
  }
  // The reports of all diagnostics in order, with nothing between them.
  std::string render_all(std::span<const Diagnostic> diagnostics,
                         const SourceRegistry& registry) const;

 private:
  ReportTheme theme_;
};

}  // namespace varlo::js
