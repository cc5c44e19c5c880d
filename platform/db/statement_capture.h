// The statements a process sends, as they leave the database layer: text
// (before the dialect's rendering) and values. Benchmark builds (HD_BENCH)
// append every statement to the file HD_BENCH_CAPTURE names, so that the
// page benchmark replays what a page really sends; in every other build, or
// without the variable, capturing does nothing. The file holds what the
// statements hold (session tokens too): it is a benchmark's scratch file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace platform::db {

// How a statement was run, and so how it is replayed.
enum class CaptureKind : char { read = 'R', execute = 'X', immediate = 'I' };

// Appends one record (one line) when capturing is on.
void capture_statement(CaptureKind kind, std::string_view sql, std::span<const Param> params = {});

// The record capture_statement writes, its line end included.
std::string capture_line(CaptureKind kind, std::string_view sql, std::span<const Param> params);

struct CapturedStatement {
    CaptureKind kind = CaptureKind::execute;
    std::string sql;
    std::vector<Param> params;
};

// The records of a capture file's text, in order; a line that is not a
// record is skipped.
std::vector<CapturedStatement> read_captured(std::string_view text);

}  // namespace platform::db
