// Keyed reading of a long ordered list: a page is read from the key of the
// row at the edge of the page before it ("the rows after this one") instead
// of skipping every row before it with OFFSET, so that a page deep in the
// list costs what the first page costs.
//
// A statement can be keyed when its ORDER BY is two plain column names in
// one direction, the second a key that is never null (the first may be
// null), and the statement has no top-level DISTINCT, GROUP BY, HAVING, set
// operation or LIMIT of its own. The texts made here are in the neutral
// dialect and hold only markers: the key values of a row are always bound.
// NULLs sort as the smallest value on every database (the dialect layer sees
// to that), which the seek conditions rely on.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace platform::db {

class KeysetSelect {
public:
    // The statement's shape, or nullopt when it cannot be keyed.
    static std::optional<KeysetSelect> parse(std::string_view select);

    // How many key columns a row carries (the ORDER BY items).
    static constexpr size_t kKeys = 2;

    // Markers the statements below bind: the page's row count, the rows
    // skipped, the anchor row's key values.
    static constexpr std::string_view kRows = "hd_window_rows";
    static constexpr std::string_view kSkip = "hd_window_skip";
    static constexpr std::string_view kSeek1 = "hd_seek_1";
    static constexpr std::string_view kSeek2 = "hd_seek_2";

    // The statement with the key columns before its own result columns, in
    // list order (or turned round), skipping :hd_window_skip rows and
    // reading :hd_window_rows.
    std::string window(bool backwards) const;

    // The statements that read the rows following the anchor row (in list
    // order, or before it when backwards, nearest first), at most
    // :hd_window_rows of them, key columns included. rest, when not empty,
    // reads on where first stops (rows whose first key is null or not);
    // bind :hd_window_rows there to the rows first did not give.
    struct Seek {
        std::string first, rest;
    };
    Seek seek(bool backwards, bool anchor_first_null) const;

    // The anchor's key values as the seek statements bind them (the first
    // is left out when it is null).
    static std::vector<Param> seek_params(std::span<const Value> anchor);

private:
    static std::optional<KeysetSelect> parse_uncached(std::string_view select);

    std::string head_;      // the result columns: after SELECT, up to the top-level FROM
    std::string from_;      // FROM ... up to the top-level WHERE or ORDER BY
    std::string where_;     // the WHERE condition, without the word ("" when none)
    std::string key_[kKeys];
    bool descending_ = false;

    std::string order(bool reading_descending) const;
    std::string statement(const std::string& condition, bool reading_descending) const;
};

}  // namespace platform::db
