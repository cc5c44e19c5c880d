// SQLite's write-ahead log cut back without a request ever waiting for it:
// one background thread per copy of the layer, with a connection of its own,
// empties the log when no reader and no writer is in the way and otherwise
// copies what it can and leaves the rest for a later try. Private to the
// database layer (and its tests).
#pragma once

#include <string>

namespace platform::db {

// Asks for the log of the database file at path to be emptied; returns at
// once. Requests for a file already waiting are merged.
void request_wal_truncation(const std::string& path);

// Tries finished so far (emptied or not), and a wait until there are at
// least n: tests wait for the thread, never for a time.
unsigned long long wal_truncations_tried();
void wait_for_wal_truncations(unsigned long long n);

}  // namespace platform::db
