// The log hook of the page engine. Every database error of an nv_datastore
// and every failed connect of settrans goes through page_log. Until the
// configuration service installs its writer (Pelto.log in the install
// folder), messages are dropped.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace engine {

// Writes one message; the writer's result (not negative when written, -1
// when it could not be written or no writer is installed).
int page_log(std::string_view as_msg);

// Writes a message of several lines (a database error's code and text) in
// one write, so that no other writer's line comes between them.
int page_log_lines(std::initializer_list<std::string_view> as_lines);

// Installs the writer for this library (nullptr drops messages again). Set
// once at load time; safe to call from any thread.
using page_log_writer = int (*)(std::span<const std::string_view> as_lines);
void set_page_log_writer(page_log_writer writer);

}  // namespace engine
