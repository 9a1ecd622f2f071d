/*
 * Runs the whole transform: it parses the source, expands macros, prints the program and builds a
 * source map. Parse and macro errors are gathered as diagnostics and rendered into one failure
 * text, in which case no code is returned. The registry, the comment store and the syntax context
 * are shared by the steps and live until run_transform returns, because the program and the
 * `origins` map refer to nodes made along the way.
 */
#include "varlo/macros/transform.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "varlo/js/ast_context.h"
#include "varlo/js/comments.h"
#include "varlo/js/diagnostics.h"
#include "varlo/js/printer.h"
#include "varlo/js/scope_resolver.h"
#include "varlo/js/source_map.h"
#include "varlo/js/source_registry.h"
#include "varlo/js/syntax_context.h"
#include "varlo/macros/macro_error.h"
#include "varlo/macros/macro_pass.h"

namespace varlo::macros {

namespace {

// Takes the diagnostics out of the list, so the list is used up by this call. Without a theme in
// the settings, the renderer is chosen for the current process.
TransformFailure render(js::DiagnosticList& diagnostics, const js::SourceRegistry& registry,
                        const TransformSettings& settings) {
  const js::ReportRenderer renderer = settings.theme ? js::ReportRenderer(*settings.theme)
                                                     : js::ReportRenderer::for_current_process();
  const std::vector<js::Diagnostic> all = diagnostics.take_all();
  return TransformFailure{renderer.render_all(all, registry)};
}

// Starts from the defaults for the source type and then overrides three of them. Import attributes
// have to be on, as macro imports are recognised by `type: "macro"`.
js::ParseOptions parse_options(js::SourceType type) {
  js::ParseOptions options = js::ParseOptions::for_type(type);
  options.goal = js::ParseGoal::Auto;
  options.import_attributes = true;
  options.declaration_file = false;
  return options;
}

// Stands in when the caller gave no callback: every macro call fails where it is written.
class NoMacroRunner final : public MacroCallback {
 public:
  MacroAnswer call(std::string_view, std::string_view, std::vector<MacroValue>, std::uint32_t,
                   std::uint32_t) override {
    // The Execution kind matters: MacroRewriter takes other kinds as a module that cannot be
    // loaded, and would report one error at the import instead of one at each call.
    return unexpected(MacroFailure{MacroFailureKind::Execution, "no macro runner was given"});
  }
};

// Scope resolution and the macro pass, inside one set of hygiene marks for this thread.
// `origins` receives where each replacement of a call maps to.
std::vector<MacroError> expand_macros(js::Program& program, js::SourceRegistry& registry,
                                      js::AstContext& cx, MacroCallback& callback,
                                      std::unordered_map<const js::Node*, js::Pos>& origins) {
  // Opened before the fresh marks below are made and kept until the function returns, so
  // resolution and rewriting share one scope.
  js::HygieneScope hygiene;
  const js::ScopeOptions scopes{js::Mark::fresh(), js::Mark::fresh()};
  // Scopes are resolved before the rewriter looks at any name, since it matches calls to imports
  // by binding key.
  js::resolve_scopes(program, cx.atoms, scopes);
  // A script has no imports, so no macro call can exist in it: constant tracking alone would
  // change nothing, and the walk is skipped.
  if (!program.is_module) return {};
  MacroRewriter rewriter(registry, cx, callback);
  // With nothing registered, `origins` stays empty and the program is printed without a walk.
  // Macro imports that bind no names have been removed by this point all the same.
  if (rewriter.discover(program) == 0) return {};
  rewriter.rewrite(program);
  // Taken before the rewriter goes out of scope, because the printer needs the map after this
  // function has returned.
  origins = rewriter.take_origins();
  return rewriter.take_errors();
}

}  // namespace

Result<TransformResult, TransformFailure> run_transform(TransformInput input,
                                                        const TransformSettings& settings) {
  js::SourceRegistry registry;
  auto file = registry.add(input.filename, js::SourceNameKind::RealPath, std::move(input.code));
  // Registration fails when the text is too large for positions. There is no file to point at
  // then, so the message is built by hand instead of being rendered as a diagnostic.
  if (!file) {
    return unexpected(TransformFailure{"the source text of `" + input.filename +
                                       "` is too large to be given positions"});
  }
  js::CommentStore comments;
  js::DiagnosticList diagnostics;
  auto cx = std::make_unique<js::AstContext>();

  auto parsed = js::parse_program(*file.value(), *cx, parse_options(input.type), &comments);
  if (!parsed) {
    diagnostics.emit(js::Diagnostic::error(parsed.error().message, parsed.error().span));
    return unexpected(render(diagnostics, registry, settings));
  }
  js::Program& program = *parsed.value();

  NoMacroRunner no_runner;
  MacroCallback& callback = input.macros ? *input.macros : no_runner;
  std::unordered_map<const js::Node*, js::Pos> origins;
  const std::vector<MacroError> errors = expand_macros(program, registry, *cx, callback, origins);
  // One macro error is enough to give up the output. Failed calls were replaced by `null`, and
  // printing that program would hide the failure in the result.
  if (!errors.empty()) {
    for (const MacroError& error : errors) diagnostics.emit(macro_error_diagnostic(error));
    return unexpected(render(diagnostics, registry, settings));
  }

  js::PrintOptions print_options;
  // The options hold a pointer to the local map, which has to outlive the print call.
  print_options.origins = &origins;
  auto printed = js::print_program(program, registry, &comments, print_options);
  if (!printed) return unexpected(TransformFailure{printed.error().message});

  js::SourceMapBuilder map(registry);
  // Empty output leaves the source out of the map.
  if (!printed.value().code.empty()) map.include_source(*file.value());
  map.add_all(printed.value().mappings);
  return TransformResult{std::move(printed.value().code), map.to_json()};
}

}  // namespace varlo::macros
