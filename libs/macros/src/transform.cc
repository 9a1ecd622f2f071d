#include "varlo/macros/transform.h"

#include <utility>
#include <vector>

#include "varlo/js/ast_context.h"
#include "varlo/js/comments.h"
#include "varlo/js/diagnostics.h"
#include "varlo/js/printer.h"
#include "varlo/js/source_map.h"
#include "varlo/js/source_registry.h"

namespace varlo::macros {

namespace {

TransformFailure render(js::DiagnosticList& diagnostics, const js::SourceRegistry& registry,
                        const TransformSettings& settings) {
  const js::ReportRenderer renderer = settings.theme ? js::ReportRenderer(*settings.theme)
                                                     : js::ReportRenderer::for_current_process();
  const std::vector<js::Diagnostic> all = diagnostics.take_all();
  return TransformFailure{renderer.render_all(all, registry)};
}

js::ParseOptions parse_options(js::SourceType type) {
  js::ParseOptions options = js::ParseOptions::for_type(type);
  options.goal = js::ParseGoal::Auto;
  options.import_attributes = true;
  options.declaration_file = false;
  return options;
}

}  // namespace

Result<TransformResult, TransformFailure> run_transform(const TransformInput& input,
                                                        const TransformSettings& settings) {
  js::SourceRegistry registry;
  auto file = registry.add(input.filename, js::SourceNameKind::REAL_PATH, input.code);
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

  auto printed = js::print_program(program, registry, &comments, js::PrintOptions{});
  if (!printed) return unexpected(TransformFailure{printed.error().message});

  js::SourceMapBuilder map(registry);
  if (!printed.value().code.empty()) map.include_source(*file.value());
  map.add_all(printed.value().mappings);
  return TransformResult{std::move(printed.value().code), map.to_json()};
}

}  // namespace varlo::macros
