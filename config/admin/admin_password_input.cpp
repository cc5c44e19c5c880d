#include "config/admin/admin_password_input.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace config {
namespace {

// The terminal's settings before echo went off, for a signal that ends the
// process while they are changed: a shell would be left typing unseen.
termios g_kept{};
volatile std::sig_atomic_t g_changed = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Installed with SA_RESETHAND: the signal raised again ends the process
// once this returns.
extern "C" void restore_and_end(int sig) {
    if (g_changed) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &g_kept);
    (void)std::raise(sig);
}

// Echo off on standard input while it lives (the line end still shows);
// ok() is false when the terminal would not change.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &g_kept) != 0) return;
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            struct sigaction a {};
            a.sa_handler = restore_and_end;
            a.sa_flags = SA_RESETHAND;
            ::sigemptyset(&a.sa_mask);
            ::sigaction(kEndingSignals[i], &a, &before_[i]);
        }
        termios quiet = g_kept;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // Flushed: what was typed before the prompt was shown as typed.
        g_changed = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (!g_changed) restore_handlers();
    }
    ~EchoOff() {
        if (!g_changed) return;
        (void)::tcsetattr(STDIN_FILENO, TCSANOW, &g_kept);
        g_changed = 0;
        restore_handlers();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool ok() const { return g_changed != 0; }

private:
    void restore_handlers() {
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &before_[i], nullptr);
    }
    struct sigaction before_[std::size(kEndingSignals)] {};
};

std::string line() {
    std::string text;
    std::getline(std::cin, text);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> read_new_password(std::string_view prompt, std::string* why) {
    if (!::isatty(STDIN_FILENO)) return line();
    const EchoOff unseen;
    if (!unseen.ok()) {
        *why = "cannot turn off the terminal's echo to read the password";
        return std::nullopt;
    }
    std::cerr << prompt << std::flush;
    std::string first = line();
    std::cerr << "Type it again: " << std::flush;
    if (line() != first) {
        *why = "the two passwords typed differ; nothing was changed";
        return std::nullopt;
    }
    return first;
}

}  // namespace config
