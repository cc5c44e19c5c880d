// SQLite's write-ahead log kept short without a request ever doing the
// work: one background thread per copy of the layer, with a connection of
// its own, copies the log back into the database after writes (as far as
// the readers allow, never waiting) and starts it over once it passes a
// quarter of its bound, waiting for readers only briefly. Private to the
// database layer (and its tests).
#pragma once

#include <string>

namespace platform::db {

// The bound of the log when the connection string names none (WalLimit, MiB).
inline constexpr long long kDefaultWalBoundBytes = 64LL << 20;

// A write to the database file at path committed: its log is looked at and
// copied back soon; past bound_bytes / 4 it is also started over. Returns
// at once; requests for a file already waiting are merged.
void note_wal_write(const std::string& path, long long bound_bytes);

// Checkpoints finished so far (whatever they achieved), and the times the
// log was started over; the waits let tests follow the thread, never a clock.
// A wait gives up (false) after a minute.
unsigned long long wal_checkpoints_run();
unsigned long long wal_restarts();
[[nodiscard]] bool wait_for_wal_checkpoints(unsigned long long n);
[[nodiscard]] bool wait_for_wal_restarts(unsigned long long n);
// Until no checkpoint runs or waits to run (a restart paused after meeting
// a reader aside): a test's own checkpoint then meets none of the keeper's.
[[nodiscard]] bool wait_for_wal_keeper_idle();

}  // namespace platform::db
