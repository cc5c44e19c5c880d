// The progress line of hdadmin's long steps.
#include "config/schema/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace config::progress {

namespace {

using Clock = std::chrono::steady_clock;

// State of the single progress line. on is set only by enable_on_terminal; a non-empty what means
// a step is running, which end tests.
struct Line {
    bool on = false;
    std::string what;
    long total = 0;
    Clock::time_point started;
    // begin resets drawn to the epoch, so the first advance always draws.
    Clock::time_point drawn;
    size_t width = 0;  // characters of the text last drawn, to blank what a shorter one leaves
};

Line& line() {
    static Line l;
    return l;
}

// Rounds to the nearest second: 125.6 gives 126, shown as "2:06".
std::string minutes_seconds(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char out[32];
    std::snprintf(out, sizeof out, "%ld:%02ld", s / 60, s % 60);
    return out;
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" counts as one character.
size_t characters(std::string_view s) {
    size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The terminal's width: asked of standard error, else COLUMNS, else 80.
size_t terminal_columns() {
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (const char* env = std::getenv("COLUMNS")) {
        size_t n = 0;
        const std::string_view v(env);
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // COLUMNS must be a whole positive number filling the text; "120x" and "0" fall through to
        // 80.
        if (ec == std::errc() && end == v.data() + v.size() && n > 0) return n;
    }
    return 80;
}

void draw(const std::string& whole) {
    Line& l = line();
    const size_t columns = terminal_columns();
    const std::string text = fit_to_width(whole, columns);
    const size_t n = characters(text);
    std::string out = "\r" + text;
    // When the new text is shorter than the last one, spaces cover the rest and the text is drawn
    // again, leaving the cursor right after it; padding stops before the last column.
    if (n < l.width) out += std::string(std::min(l.width, columns - 1) - n, ' ') + "\r" + text;
    l.width = n;
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

// Keeps at most columns-1 characters, leaving the last column empty: "abcdefg" with 5 columns
// gives "abcd".
std::string fit_to_width(std::string_view text, size_t columns) {
    if (columns < 2) return "";
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++chars == columns) return std::string(text.substr(0, i));
    }
    return std::string(text);
}

// Enabled only when standard error is a terminal; otherwise begin, advance and end return at once.
void enable_on_terminal() { line().on = ::isatty(STDERR_FILENO) == 1; }

bool shown() { return line().on; }

void begin(std::string_view what, long total) {
    Line& l = line();
    if (!l.on) return;
    l.what = what;
    l.total = total;
    l.started = Clock::now();
    l.drawn = {};
    advance(0);
}

void advance(long done) {
    Line& l = line();
    if (!l.on) return;
    const Clock::time_point now = Clock::now();
    // advance(0) always draws; later calls draw at most once per 250 ms.
    if (done > 0 && now - l.drawn < std::chrono::milliseconds(250)) return;
    l.drawn = now;
    const double spent = std::chrono::duration<double>(now - l.started).count();
    std::string text = l.what;
    if (l.total > 0) {
        // The percent uses integer division: 50 of 200 gives 25. The time left assumes a steady
        // pace: 10 s spent for 100 of 400 gives "0:30 left".
        text += ": " + std::to_string(done) + " / " + std::to_string(l.total) + " (" +
                std::to_string(done * 100 / l.total) + " %)";
        // The time left once a few seconds tell the pace.
        text += done > 0 && spent >= 2 ? ", " + minutes_seconds(spent * static_cast<double>(l.total - done) /
                                                                static_cast<double>(done)) + " left"
                                       : "";
    } else {
        // With no total known, only the elapsed time is shown.
        text += ": " + minutes_seconds(spent) + " so far";
    }
    draw(text);
}

// Drawing "" blanks the old text through draw's padding and leaves the cursor at column 0.
void end() {
    Line& l = line();
    if (!l.on || l.what.empty()) return;
    draw("");
    l.what.clear();
}

}  // namespace config::progress
