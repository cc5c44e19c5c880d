// The knowledge base's kept term counts (docs/knowledge-base.md, "Kept
// counts"): per word prefix, how many calls hold a word that begins with it,
// so that a search of one keyword shows its total without counting the calls.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace config {

// KB_TERM_COUNTS: one row per term, the term upper case as the database's
// UPPER gives it. A term is a prefix, 1 to kKbTermLength characters, of a
// word of a call's problem or solution, a word being what lies between
// blanks. The row '' counts calls whose text is not empty, the row ' ' (a
// blank: no term) those whose text is not null. Only calls with a customer
// count (the list joins the customer); the _PUBLISHED columns count those
// published and closed.
inline constexpr const char* kKbTermCounts = "KB_TERM_COUNTS";
inline constexpr size_t kKbTermLength = 32;
inline constexpr const char* kKbAnyTextTerm = " ";

// The count column of a search option (1 both texts, 2 solution, 3 problem)
// for staff or, published, for customers.
std::string kb_term_column(int option, bool published);

// The terms of one upper-cased text, each once, in no particular order:
// every prefix of every word, as the triggers cut them (characters counted
// as SQLite counts them, which for valid UTF-8 is PostgreSQL's count too).
std::vector<std::string> kb_text_terms(std::string_view upper_text);

// SQLite and PostgreSQL: the table, the triggers on LOGGED_CALLS that keep
// it in the same transaction as the change, and the counts taken from the
// calls when the table is new or a trigger was missing (writers of
// LOGGED_CALLS held off meanwhile). Own transaction; a second run changes
// nothing. False with error set on failure.
[[nodiscard]] bool create_kb_term_counts(platform::db::Transaction& t, std::string* error = nullptr);

// The counts taken again from the calls, in the caller's transaction (a
// bulk load that ran without the triggers). False with error set.
[[nodiscard]] bool rebuild_kb_term_counts(platform::db::Transaction& t, std::string* error = nullptr);

// The kept counts (these and CUSTOMER_CALL_COUNTS) taken again from the
// calls in their own transaction, writers of LOGGED_CALLS held off
// meanwhile: the repair after a data-only restore that ran with the
// triggers off (hdadmin recount). False with error set.
[[nodiscard]] bool repair_kept_counts(platform::db::Transaction& t, std::string* error = nullptr);

// Runs load with the triggers of the term counts removed, then puts them
// back and takes the counts again: all in the caller's transaction. For
// bulk loads on SQLite, whose row triggers would cut every call's terms one
// call at a time. False with error set.
[[nodiscard]] bool load_without_kb_term_triggers(platform::db::Transaction& t,
                                                 const std::function<bool(std::string*)>& load,
                                                 std::string* error = nullptr);

}  // namespace config
