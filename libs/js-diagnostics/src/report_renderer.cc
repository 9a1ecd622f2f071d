/*
 * Turns a diagnostic into a text report with the quoted source lines and their markings.
 * ReportRenderer::render collects the primary span and the labels as marks, groups them by source
 * file and drives a Writer: first the header, then one snippet per file. A snippet selects the
 * lines to quote and cuts each mark into segments per line; quoted_line then draws the text, a
 * marking row and the label rows. Spans are byte offsets while markings are placed by display
 * column, so append_shown has to write text exactly as wide as display_width measures it.
 */
#include "varlo/js/report_renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "varlo/js/display_width.h"

namespace varlo::js {

ReportTheme default_theme(const TerminalFacts& facts) {
  // Tested before NO_COLOR, so one redirected stream is enough for plain ASCII whatever the
  // variable says.
  if (!facts.stdout_is_terminal || !facts.stderr_is_terminal) return ReportTheme::Ascii;
  if (facts.no_color && *facts.no_color != "0") return ReportTheme::Unicode;
  return ReportTheme::UnicodeColor;
}

TerminalFacts current_terminal_facts() {
  TerminalFacts facts;
  facts.stdout_is_terminal = isatty(1) == 1;
  facts.stderr_is_terminal = isatty(2) == 1;
  // getenv gives null for an unset variable, which leaves no_color without a value; a std::string
  // must not be built from null.
  if (const char* v = std::getenv("NO_COLOR")) facts.no_color = v;
  return facts;
}

namespace {

// The tables below fill these fields by position, so a new field needs its place in both. The
// underline, anchor and hang glyphs must each take exactly one column, since marking and label
// rows count one column per glyph, however many bytes it has.
struct Glyphs {
  const char* error;
  const char* warning;
  const char* note;
  // Includes the opening bracket; the closing one is written by the callers after the name.
  const char* top;          // before "[file:line:col]"
  const char* bar;          // between line number and text
  const char* mark_gutter;  // gutter of marking rows
  const char* gap;          // gutter of skipped lines
  const char* bottom;
  const char* underline;
  const char* anchor;    // underline character where a label hangs
  const char* hang;      // vertical line down to a label
  const char* label;     // start of a label row
  const char* ellipsis;  // cut-off line text
};

constexpr Glyphs ASCII_GLYPHS{"x",     "!", ">", ",-[", "|",    ":",  "...",
                              "`----", "^", "|", "|",   "`-- ", "..."};
constexpr Glyphs UNICODE_GLYPHS{"\u00d7", "\u26a0", "\u2139", "\u256d\u2500[",
                                "\u2502", "\u00b7", "\u22ee", "\u2570\u2500\u2500\u2500\u2500",
                                "\u2500", "\u252c", "\u2502", "\u2570\u2500\u2500 ",
                                "\u2026"};

constexpr const char* RESET = "\x1b[0m";
constexpr const char* DIM = "\x1b[2m";
constexpr const char* BOLD_CYAN = "\x1b[1;36m";

const char* level_color(DiagnosticLevel level) {
  switch (level) {
    case DiagnosticLevel::Error:
      return "\x1b[1;31m";
    case DiagnosticLevel::Warning:
      return "\x1b[1;33m";
    case DiagnosticLevel::Note:
      return "\x1b[1;34m";
  }
  // Reached only for a value outside the enumerators; the text then stays uncoloured.
  return "";
}

// The message is a view into the diagnostic being rendered, which must stay alive until the report
// is written.
struct Mark {
  Span span;
  std::string_view message;
};

// One marked stretch of one quoted line, in bytes from the line start.
struct Segment {
  // The end is exclusive and never less than begin. Equal values are allowed and still get a mark
  // one column wide.
  std::uint32_t begin;
  std::uint32_t end;
  std::string_view message;  // written under the segment when not empty
};

// Context quoted around a marked stretch of a very long (minified) line.
constexpr std::uint32_t LONG_LINE = 240;
// Both limits count bytes, not columns, so cut points have to be moved to character boundaries.
constexpr std::uint32_t WINDOW_CONTEXT = 60;
// A span over more lines than this quotes only its first and last lines.
constexpr std::uint32_t MAX_SPAN_LINES = 6;

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Moves a cut point left to the start of the character it falls in, so that a window never begins
// inside a UTF-8 sequence. An index at the end of the text stays as it is.
std::uint32_t snap_back(std::string_view s, std::uint32_t i) {
  while (i > 0 && i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) --i;
  return i;
}

// The counterpart for the end of a window: it moves right past the rest of a split character and
// stops at the end of the text.
std::uint32_t snap_forward(std::string_view s, std::uint32_t i) {
  while (i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) ++i;
  return std::min<std::uint32_t>(i, static_cast<std::uint32_t>(s.size()));
}

// Writes `text` as shown in a report: tabs as four spaces, controls left out (they take no
// column), so that columns agree with display_width.
void append_shown(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = decode_utf8(text, i);
    if (c == '\t') {
      // A tab has a fixed width here and does not depend on tab stops, so the column of a mark can
      // be computed from any starting point.
      out += "    ";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // This also drops line feeds, so a label message stays on one row, and ESC, so quoted text
      // cannot switch terminal colours.
      continue;
    } else if (c == 0xFFFD && i - start == 1) {
      // A replacement character decoded from a single byte means the byte was invalid. A real
      // U+FFFD takes three bytes and is copied below.
      out += "\uFFFD";
    } else {
      out.append(text.substr(start, i - start));
    }
  }
}

void append_repeat(std::string& out, const char* s, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) out += s;
}

// Zero has one digit as well; 9 gives 1 and 10 gives 2.
std::uint32_t digits(std::uint32_t n) {
  std::uint32_t d = 1;
  while (n >= 10) n /= 10, ++d;
  return d;
}

// Appends one report to the caller's string. The line number gutter is width + 2 columns in every
// row, which keeps the corner, the bars and the markings under each other.
class Writer {
 public:
  Writer(std::string& out, const Glyphs& g, bool color, DiagnosticLevel level)
      : out_(out), g_(g), color_(color), level_(level) {}

  void paint(const char* code) {
    if (color_) out_ += code;
  }
  void reset() {
    if (color_) out_ += RESET;
  }

  void header(std::string_view message) {
    out_ += "  ";
    paint(level_color(level_));
    out_ += level_ == DiagnosticLevel::Error     ? g_.error
            : level_ == DiagnosticLevel::Warning ? g_.warning
                                                 : g_.note;
    reset();
    out_ += ' ';
    // Continuation lines of a multi-line message line up under its first line.
    std::size_t start = 0;
    // "a\r\nb" gives "  x a" and then "    b" in ASCII: two blanks, the sign and one blank make
    // the four columns of the later indent.
    while (true) {
      const std::size_t nl = message.find('\n', start);
      std::string_view part = message.substr(start, nl == std::string_view::npos ? nl : nl - start);
      if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
      if (start != 0) out_ += "    ";
      append_shown(out_, part);
      out_ += '\n';
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }

  void file_only(const SourceFile& file) {
    out_ += "  ";
    paint(DIM);
    out_ += g_.top;
    reset();
    paint(BOLD_CYAN);
    append_shown(out_, file.name());
    reset();
    paint(DIM);
    out_ += "]\n  ";
    out_ += g_.bottom;
    reset();
    out_ += '\n';
  }

  // Expects at least one mark, each starting in this file. The headline position supplies the line
  // and column shown beside the file name.
  void snippet(const SourceFile& file, const std::vector<Mark>& marks, Pos headline,
               const SourceRegistry& registry) {
    // Lines to quote.
    std::set<std::uint32_t> shown;
    const std::uint32_t last_line = file.line_count();
    auto add = [&](std::int64_t line) {
      if (line >= 1 && line <= last_line) shown.insert(static_cast<std::uint32_t>(line));
    };
    struct Range {
      std::uint32_t first, last;
    };
    std::vector<Range> ranges;
    for (const Mark& m : marks) {
      const std::uint32_t a = file.line_of_offset(file.offset_of(m.span.start));
      // The end is exclusive, so the last marked character lies one before it. A span that ends
      // just behind a line break thus does not claim the next line.
      const Pos end_pos = m.span.end > m.span.start ? m.span.end - 1 : m.span.start;
      const std::uint32_t b =
          std::max(a, file.line_of_offset(file.offset_of(std::min(end_pos, file.end()))));
      ranges.push_back({a, b});
      add(std::int64_t{a} - 1);
      if (b - a + 1 > MAX_SPAN_LINES) {
        for (std::uint32_t l = a; l < a + 3; ++l) add(l);
        for (std::uint32_t l = b - 1; l <= b; ++l) add(l);
      } else {
        for (std::uint32_t l = a; l <= b; ++l) add(l);
      }
      add(std::int64_t{b} + 1);
    }
    // The set is ordered, so its last element is the largest number and sets the width for all
    // rows.
    const std::uint32_t width = digits(shown.empty() ? 1 : *shown.rbegin());

    // ╭─[file:line:col]
    const auto loc = registry.lookup(headline);
    append_repeat(out_, " ", width + 2);
    paint(DIM);
    out_ += g_.top;
    reset();
    paint(BOLD_CYAN);
    append_shown(out_, file.name());
    out_ += ':' + std::to_string(loc ? loc->line : 1) + ':' +
            std::to_string(registry.char_column(headline) + 1);
    reset();
    paint(DIM);
    out_ += "]";
    reset();
    out_ += '\n';

    std::uint32_t previous = 0;
    for (const std::uint32_t line : shown) {
      // Line numbers start at 1, so a previous value of 0 means that nothing was quoted yet and no
      // gap row is due.
      if (previous != 0 && line != previous + 1) {
        append_repeat(out_, " ", width + 2);
        paint(DIM);
        out_ += g_.gap;
        reset();
        out_ += '\n';
      }
      previous = line;
      const std::string_view text = file.line_text(line);
      const std::uint32_t line_begin = file.line_start(line);
      const auto line_len = static_cast<std::uint32_t>(text.size());
      std::vector<Segment> segments;
      for (std::size_t i = 0; i < marks.size(); ++i) {
        // ranges was filled in the order of marks, so the same index belongs to both.
        if (line < ranges[i].first || line > ranges[i].last) continue;
        const std::uint32_t s = file.offset_of(marks[i].span.start);
        const std::uint32_t e = file.offset_of(std::min(marks[i].span.end, file.end()));
        Segment seg;
        if (line == ranges[i].first) {
          seg.begin = std::min(s - line_begin, line_len);
        } else {
          // A span continued from an earlier line is marked from the line's first non-blank.
          seg.begin = static_cast<std::uint32_t>(
              std::min<std::size_t>(text.find_first_not_of(" \t"), line_len));
        }
        // Raising the end to the start of the line keeps the unsigned subtraction from wrapping,
        // and the clamp leaves out anything behind the line's text.
        seg.end = line == ranges[i].last ? std::min(std::max(e, line_begin) - line_begin, line_len)
                                         : line_len;
        if (seg.end < seg.begin) seg.end = seg.begin;
        // Only the last line of a span carries the message, so it is written once.
        seg.message = line == ranges[i].last ? marks[i].message : std::string_view();
        segments.push_back(seg);
      }
      quoted_line(line, width, text, segments);
    }
    append_repeat(out_, " ", width + 2);
    paint(DIM);
    out_ += g_.bottom;
    reset();
    out_ += '\n';
  }

 private:
  void gutter(std::uint32_t width, const char* glyph) {
    append_repeat(out_, " ", width + 2);
    paint(DIM);
    out_ += glyph;
    reset();
    out_ += ' ';
  }

  void quoted_line(std::uint32_t line, std::uint32_t width, std::string_view text,
                   const std::vector<Segment>& segments) {
    // Window of the line that is quoted: all of it unless it is very long.
    std::uint32_t from = 0;
    auto to = static_cast<std::uint32_t>(text.size());
    // In a line of 5000 bytes with a segment from 1000 to 1010, the window is bytes 940 to 1070,
    // widened where a character would be split.
    if (text.size() > LONG_LINE) {
      std::uint32_t lo = to, hi = 0;
      for (const Segment& s : segments) lo = std::min(lo, s.begin), hi = std::max(hi, s.end);
      // A neighbouring line without markings is quoted from its start, for about WINDOW_CONTEXT
      // bytes.
      if (segments.empty()) lo = hi = 0;
      // Caps the marked stretch, so segments far apart cannot pull in the whole line. With the
      // context on both sides the window is at most about 360 bytes.
      hi = std::min(hi, lo + LONG_LINE);
      from = snap_back(text, lo > WINDOW_CONTEXT ? lo - WINDOW_CONTEXT : 0);
      to = snap_forward(text, std::min<std::uint32_t>(to, hi + WINDOW_CONTEXT));
    }
    // The leading ellipsis takes up columns too, so every mark in a cut line is shifted by its
    // width.
    const std::uint32_t prefix = from > 0 ? display_width(std::string_view(g_.ellipsis)) : 0;
    auto column = [&](std::uint32_t byte) {
      // Segments outside the window are pulled to its nearest edge instead of pointing past the
      // quoted text.
      byte = std::clamp(byte, from, to);
      return prefix + display_width(text.substr(from, byte - from));
    };

    const std::string number = std::to_string(line);
    out_ += ' ';
    append_repeat(out_, " ", width - static_cast<std::uint32_t>(number.size()));
    paint(DIM);
    out_ += number;
    out_ += ' ';
    out_ += g_.bar;
    reset();
    out_ += ' ';
    if (from > 0) out_ += g_.ellipsis;
    append_shown(out_, text.substr(from, to - from));
    if (to < text.size()) out_ += g_.ellipsis;
    // No trailing blank after the bar of an empty line.
    if (to == from && from == 0 && !out_.empty() && out_.back() == ' ') out_.pop_back();
    out_ += '\n';
    if (segments.empty()) return;

    // Marking row.
    struct Cols {
      std::uint32_t begin, end, anchor;
      std::string_view message;
    };
    std::vector<Cols> cols;
    std::uint32_t row_width = 0;
    for (const Segment& s : segments) {
      const std::uint32_t b = column(s.begin);
      std::uint32_t e = column(s.end);
      // Gives an empty or zero-width segment one visible column. It must come before the anchor is
      // computed, because e - b - 1 would wrap for an empty range.
      if (e <= b) e = b + 1;
      // The anchor is the middle column, or the left one of two: columns 4 to 9 (exclusive) give
      // 6, and 4 to 8 give 5.
      cols.push_back({b, e, b + (e - b - 1) / 2, s.message});
      row_width = std::max(row_width, e);
    }
    // Each cell points to a whole glyph, because one Unicode glyph takes several bytes and a plain
    // string could not be indexed by column.
    std::vector<const char*> row(row_width, " ");
    for (const Cols& c : cols) {
      for (std::uint32_t k = c.begin; k < c.end; ++k) row[k] = g_.underline;
    }
    // A second pass, so that the underline of an overlapping segment cannot overwrite an anchor.
    for (const Cols& c : cols) {
      if (!c.message.empty()) row[c.anchor] = g_.anchor;
    }
    gutter(width, g_.mark_gutter);
    paint(level_color(level_));
    for (const char* g : row) out_ += g;
    reset();
    out_ += '\n';

    // Label rows, rightmost label first so that no line crosses another.
    std::vector<const Cols*> labelled;
    for (const Cols& c : cols) {
      if (!c.message.empty()) labelled.push_back(&c);
    }
    std::stable_sort(labelled.begin(), labelled.end(),
                     [](const Cols* a, const Cols* b) { return a->anchor > b->anchor; });
    // With anchors at 6 and 2, the first row has a hanging line at column 2 and the label at 6;
    // the second row has the label at 2.
    for (std::size_t i = 0; i < labelled.size(); ++i) {
      gutter(width, g_.mark_gutter);
      paint(level_color(level_));
      const std::uint32_t at = labelled[i]->anchor;
      std::uint32_t col = 0;
      // Hanging lines of the labels still to come (all to the left).
      std::vector<std::uint32_t> pending;
      for (std::size_t j = i + 1; j < labelled.size(); ++j) pending.push_back(labelled[j]->anchor);
      std::sort(pending.begin(), pending.end());
      for (const std::uint32_t p : pending) {
        if (p >= at) continue;
        append_repeat(out_, " ", p - col);
        out_ += g_.hang;
        col = p + 1;
      }
      append_repeat(out_, " ", at - col);
      out_ += g_.label;
      append_shown(out_, labelled[i]->message);
      reset();
      out_ += '\n';
    }
  }

  std::string& out_;
  const Glyphs& g_;
  bool color_;
  DiagnosticLevel level_;
};

}  // namespace

void ReportRenderer::render(std::string& out, const Diagnostic& d,
                            const SourceRegistry& registry) const {
  const Glyphs& glyphs = theme_ == ReportTheme::Ascii ? ASCII_GLYPHS : UNICODE_GLYPHS;
  Writer w(out, glyphs, theme_ == ReportTheme::UnicodeColor, d.level);
  w.header(d.message);

  // Marks grouped by source, the primary span's source first.
  std::vector<Mark> marks;
  if (d.span.has_position()) {
    std::string_view message;
    for (const DiagnosticLabel& l : d.labels) {
      // A label on exactly the primary span lends its message to the primary mark; the loop below
      // then leaves it out, so the span is not marked twice.
      if (l.span == d.span && !l.message.empty()) message = l.message;
    }
    marks.push_back({d.span, message});
  }
  for (const DiagnosticLabel& l : d.labels) {
    if (!l.span.has_position() || (l.span == d.span && d.span.has_position())) continue;
    marks.push_back({l.span, l.message});
  }
  std::vector<const SourceFile*> files;
  for (const Mark& m : marks) {
    const SourceFile* f = registry.find(m.span.start);
    // A mark whose start lies in no registered source is left out. The others keep the order of
    // first appearance, which puts the primary span's file in front.
    if (f != nullptr && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
  }
  // With an empty registry there is no file to name either, and the report consists of the header
  // alone.
  if (files.empty() && registry.size() != 0) {
    // Nothing to quote: still name the file the diagnostic belongs to.
    w.file_only(registry.file(0));
    return;
  }
  for (const SourceFile* f : files) {
    std::vector<Mark> mine;
    for (const Mark& m : marks) {
      if (registry.find(m.span.start) == f) mine.push_back(m);
    }
    // mine cannot be empty, since f was taken from one of the marks. In the primary span's file
    // its first mark is the primary span; in other files the first label gives the headline.
    w.snippet(*f, mine, mine.front().span.start, registry);
  }
}

std::string ReportRenderer::render_all(std::span<const Diagnostic> diagnostics,
                                       const SourceRegistry& registry) const {
  std::string out;
  // Each report ends with its own line break, so they can be joined directly; no diagnostics give
  // an empty string.
  for (const Diagnostic& d : diagnostics) render(out, d, registry);
  return out;
}

}  // namespace varlo::js
