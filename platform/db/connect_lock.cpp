#include "platform/db/connect_lock.h"

#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void* hd_connect_lock() {
    static std::mutex lock;
    return &lock;
}

namespace platform::db {

std::mutex& connect_lock() {
    // Looked up in the executable's symbols (libraries are loaded locally,
    // so their own copies are never found this way).
    static std::mutex* const shared = [] {
        void* found = dlsym(RTLD_DEFAULT, "hd_connect_lock");
        void* lock = found ? reinterpret_cast<void* (*)()>(found)() : hd_connect_lock();
        return static_cast<std::mutex*>(lock);
    }();
    return *shared;
}

}  // namespace platform::db
