// One lock for opening ODBC connections, shared by the whole process.
#pragma once

#include <mutex>

namespace platform::db {

// The process's connect lock. Every component library carries its own copy
// of this layer, so a lock of its own would serialise only its own
// connections: the executable exports one (hd_connect_lock) and every copy
// finds it; a program that exports none gets this copy's.
[[nodiscard]] std::mutex& connect_lock();

}  // namespace platform::db

// The exported lock; only connect_lock() should call it.
extern "C" void* hd_connect_lock();
