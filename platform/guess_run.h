// Whose places this process's password guesses take while they are checked
// (config::GuessRun): the web host names its run (its machine, listening
// address and port, and a fresh id) before it serves, so that its next
// start lets go of every place it left, the change-password page's as well
// as the logon's. Every component library carries its own copy of this
// layer: the executable exports the one name (hd_guess_run) and every copy
// finds it. A program that names none (a tool, a test) has a run of its
// own: no host, a fresh id.
#pragma once

#include <string>

namespace platform {

struct GuessRunName {
    std::string host, run;
};

// Names the process's run; any thread.
void name_guess_run(std::string host, std::string run);
// The process's run as named last.
GuessRunName guess_run();

}  // namespace platform

// The exported run; only the two above should call it.
extern "C" void* hd_guess_run();
