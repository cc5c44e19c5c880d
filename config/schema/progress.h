// A progress line for the long steps of hdadmin (generating data, taking the
// kept counts from a million calls): what runs, how far it is and the time
// left, one line rewritten in place on standard error. Off unless turned on,
// and then only when standard error is a terminal, so the web host, the
// tests and output sent to a file or pipe never see it. One thread.
#pragma once

#include <string>
#include <string_view>

namespace config::progress {

// Turns the line on for this process when standard error is a terminal.
void enable_on_terminal();

// A step begins: what it does and how many units it has (0: not known,
// then the line shows the time spent instead of the time left).
void begin(std::string_view what, long total = 0);

// done units of the step are finished; the line is redrawn at most a few
// times a second.
void advance(long done);

// The step ended: its line is cleared.
void end();

// text cut to fit a row of a terminal `columns` characters wide, the last
// column left free so that the row never wraps; characters, not bytes, are
// counted, and none is cut in two.
[[nodiscard]] std::string fit_to_width(std::string_view text, size_t columns);

// Whether the line is shown (a step may skip the work of counting its units).
[[nodiscard]] bool shown();

}  // namespace config::progress
