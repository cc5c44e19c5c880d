#include "platform/guess_run.h"

#include <dlfcn.h>
#include <sodium.h>

#include <mutex>

namespace {

struct Shared {
    std::mutex mutex;
    platform::GuessRunName name;
};

Shared& shared() {
    // Looked up in the executable's symbols (libraries are loaded locally,
    // so their own copies are never found this way).
    static Shared* const found = [] {
        void* exported = dlsym(RTLD_DEFAULT, "hd_guess_run");
        return static_cast<Shared*>(exported ? reinterpret_cast<void* (*)()>(exported)() : hd_guess_run());
    }();
    return *found;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* hd_guess_run() {
    static Shared run;
    // Until a host names it: a run of its own, with a fresh id.
    [[maybe_unused]] static const bool fresh = [] {
        unsigned char id[16];
        randombytes_buf(id, sizeof id);
        char hex[2 * sizeof id + 1];
        sodium_bin2hex(hex, sizeof hex, id, sizeof id);
        run.name.run = hex;
        return true;
    }();
    return &run;
}

namespace platform {

void name_guess_run(std::string host, std::string run) {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    s.name = {std::move(host), std::move(run)};
}

GuessRunName guess_run() {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    return s.name;
}

}  // namespace platform
