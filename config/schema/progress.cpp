// The progress line of hdadmin's long steps.
#include "config/schema/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace config::progress {

namespace {

using Clock = std::chrono::steady_clock;

struct Line {
    bool on = false;
    std::string what;
    long total = 0;
    Clock::time_point started;
    Clock::time_point drawn;
    size_t width = 0;  // of the text last drawn, to blank what a shorter one leaves
};

Line& line() {
    static Line l;
    return l;
}

std::string minutes_seconds(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char out[32];
    std::snprintf(out, sizeof out, "%ld:%02ld", s / 60, s % 60);
    return out;
}

void draw(const std::string& text) {
    Line& l = line();
    std::string out = "\r" + text;
    if (text.size() < l.width) out += std::string(l.width - text.size(), ' ') + "\r" + text;
    l.width = text.size();
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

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
    if (done > 0 && now - l.drawn < std::chrono::milliseconds(250)) return;
    l.drawn = now;
    const double spent = std::chrono::duration<double>(now - l.started).count();
    std::string text = l.what;
    if (l.total > 0) {
        text += ": " + std::to_string(done) + " / " + std::to_string(l.total) + " (" +
                std::to_string(done * 100 / l.total) + " %)";
        // The time left once a few seconds tell the pace.
        text += done > 0 && spent >= 2 ? ", " + minutes_seconds(spent * static_cast<double>(l.total - done) /
                                                                static_cast<double>(done)) + " left"
                                       : "";
    } else {
        text += ": " + minutes_seconds(spent) + " so far";
    }
    draw(text);
}

void end() {
    Line& l = line();
    if (!l.on || l.what.empty()) return;
    draw("");
    l.what.clear();
}

}  // namespace config::progress
