// Diagnostics of one transform: the record and the shared list they are emitted into.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "varlo/js/source_registry.h"

namespace varlo::js {

enum class DiagnosticLevel : std::uint8_t {
  Error,
  Warning,
  Note,
};

// A secondary marking: a span with an optional message written under it.
struct DiagnosticLabel {
  Span span;
  std::string message;
  friend bool operator==(const DiagnosticLabel&, const DiagnosticLabel&) = default;
};

struct Diagnostic {
  DiagnosticLevel level = DiagnosticLevel::Error;
  std::string message;
  // The place the diagnostic is about; a span without a position quotes no source.
  Span span;
  std::vector<DiagnosticLabel> labels;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;

  static Diagnostic error(std::string message, Span span) {
    return Diagnostic{DiagnosticLevel::Error, std::move(message), span, {}};
  }
};

// The list every diagnostic of a transform is appended to. Safe to use from several threads;
// the lock is held only while a diagnostic is added or the list is drained.
class DiagnosticList {
 public:
  void emit(Diagnostic diagnostic) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(diagnostic));
  }
  // Takes every diagnostic out, in the order they were emitted, leaving the list empty.
  std::vector<Diagnostic> take_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(items_, {});
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  bool has_errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Diagnostic& d : items_) {
      if (d.level == DiagnosticLevel::Error) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Diagnostic> items_;
};

}  // namespace varlo::js
