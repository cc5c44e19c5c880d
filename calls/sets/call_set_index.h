// The calls as sets (docs/call-sets.md): per word of the searched texts and
// per criterion value, the calls that hold it, as compressed bitmaps of the
// calls' ids (call_set_ids.h), and per call its place in the lists' order.
// Nothing here reads the database: call_set_load.h fills and updates an
// index, the searches ask it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <roaring/roaring.hh>

#include "calls/sets/call_set_grams.h"
#include "calls/sets/call_set_ids.h"

namespace call_sets {

using Set = Roaring;

// The two searched texts.
enum class Text { problem = 0, solution = 1 };
inline constexpr size_t kTexts = 2;

// The criteria the search panel combines; a value is the column's number.
enum class Criterion { status = 0, assigned_to, logged_by, product, customer };
inline constexpr size_t kCriteria = 5;
// A null column: in no criterion's set.
inline constexpr int32_t kNull = INT32_MIN;

// One call as the database holds it.
struct CallRow {
    int64_t call_no = 0;  // holdable_call_no()
    int64_t order = 0;  // order_key() of its date
    int32_t values[kCriteria] = {kNull, kNull, kNull, kNull, kNull};
    bool published = false;
    bool closed = false;
    bool open = false;  // CALL_CLOSED = 0 (a null is neither)
    // Its date is text in a form other than the one the statements bind
    // (SQLite), so a range of dates compared as text may not be a range of
    // instants; or an instant without a key of its own (order_keyed()).
    bool odd_date = false;
    // Upper case as the database's own tests see the text; nullopt: null.
    std::optional<std::string> texts[kTexts];
};

// The lists' order (date_logged, call_no) as one number for the date: null
// dates sort first (the smallest value on both databases), then by the
// instant; text_length, which only SQLite's text dates have (0 elsewhere),
// orders two texts of one instant as SQLite compares them (the shorter, a
// prefix of the longer, first). Instants within kKeyedMicros of 1970 (the
// years -313 to 4253) have a key of their own; order_keyed() says whether
// one has (a call whose date has none is held as a date in another form,
// CallRow::odd_date).
inline constexpr int64_t kKeyedMicros = int64_t{1} << 56;
int64_t order_key(const std::optional<int64_t>& micros_since_epoch, int text_length);
bool order_keyed(const std::optional<int64_t>& micros_since_epoch);
// The instant of an order key (null: INT64_MIN).
inline int64_t key_micros(int64_t key) { return key >> 6; }

class Index {
public:
    // gram_words: the words a short piece of words is held by before its
    // calls are kept as one set (call_set_grams.h).
    explicit Index(size_t gram_words = kGramWords);
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    // Gives the calls a build is about to put their ids in the lists'
    // order (pairs of order key and number, as the build first reads them),
    // so that the sets' ids run in that order; only on an empty index. False
    // (nothing changed) when a number repeats.
    [[nodiscard]] bool expect(std::vector<std::pair<int64_t, int64_t>> calls);
    // Holds the call as row gives it, replacing what was held of it; false
    // (nothing changed) when no id is left for a new call. A call that comes
    // later than every other in the lists' order (a new call, as a rule) gets
    // the next id; any other new call, or one whose date changed, is a stray.
    [[nodiscard]] bool put(const CallRow& row);
    // Forgets the call (deleted); a call not held is no change.
    void remove(int64_t call_no);

    // Calls with a word of text beginning with keyword (the word-start test),
    // or holding keyword anywhere in it. A word is what lies between blanks;
    // keyword holds no blank.
    Set word_start(Text text, std::string_view keyword) const;
    Set anywhere(Text text, std::string_view keyword) const;

    // Every call; the calls that name a customer (those the lists show);
    // published (PUBLISH_TO_WEB = 1); closed (CALL_CLOSED = 1).
    const Set& calls() const { return calls_; }
    const Set& listed() const { return listed_; }
    const Set& published() const { return published_; }
    const Set& closed() const { return closed_; }
    // The calls whose column holds value (empty for null or a value none holds).
    Set criterion(Criterion c, int32_t value) const;
    // The values some call's column holds, in no order.
    std::vector<int32_t> values(Criterion c) const;
    // Open (CALL_CLOSED = 0); with a date not in the bound form (CallRow).
    const Set& open() const { return open_; }
    const Set& odd_dates() const { return odd_dates_; }
    // The calls numbered from..to (both included), and how many there are.
    Set numbered(int64_t from, int64_t to) const;
    size_t count_numbered(int64_t from, int64_t to) const { return ids_.count_within(from, to); }

    // The call of an id as the sets hold it (its texts as its words, in no
    // order): what a copy of the index in another order puts again. Only
    // for an id of calls().
    CallRow row(uint32_t id) const;
    // A call's number and order_key(), by the id the sets hold; also for a
    // call gone since a set was found.
    int64_t number(uint32_t id) const { return ids_.number(id); }
    int64_t order(uint32_t id) const { return keys_[id]; }
    // The ids in the lists' order: those of ordered() rise with (order key,
    // number), calls gone included; strays() are the others, in no order.
    const Set& ordered() const { return ordered_; }
    const Set& strays() const { return strays_; }

    // Distinct words of a text; calls held.
    size_t words(Text text) const;
    uint64_t call_count() const { return calls_.cardinality(); }
    // The heap the index holds: every allocation at the chunk the allocator
    // hands out for it (call_set_bytes.h), counted by a pass over every set;
    // and an estimate that costs nothing, never below it (each change adds
    // the most its allocations may have grown).
    size_t bytes() const;
    size_t estimate() const { return fixed_bytes() + counted_ + grown_; }
    // Whether the index is within max bytes (0: no bound): the estimate,
    // counted again when it passes max, at most once per 1/64 of max grown
    // (so the index passes max by at most that much before it is seen).
    [[nodiscard]] bool within(size_t max);
    // Compresses the sets after a bulk of puts, and counts them again.
    void optimize();
    // Makes the anywhere test's scan of the words current after puts and
    // removes (until then it walks the dictionary), and the sets of the
    // short pieces that reached enough words (until then, their unions).
    void refresh();

private:
    struct Dictionary;
    struct Held {
        int32_t values[kCriteria] = {kNull, kNull, kNull, kNull, kNull};
        uint32_t problem_words = 0;
        uint32_t word_count = 0;
        std::unique_ptr<uint32_t[]> word_ids;  // problem's, then solution's
    };
    void forget(uint32_t id);
    void drop_words(uint32_t id, Held& h);
    // Adds or removes id, adding its growth to the estimate.
    void add(Set& s, uint32_t id);
    void drop(Set& s, uint32_t id);
    // What grows by whole arrays (ids, their calls, their keys): counted
    // from their capacities, exact at no cost. The rest, a pass over it.
    size_t fixed_bytes() const;
    size_t variable_bytes() const;
    // Counts the rest exactly, the estimate's growth back to none.
    void recount();

    std::unique_ptr<Dictionary> dictionaries_[kTexts];
    std::unordered_map<int32_t, Set> criteria_[kCriteria];
    CallIds ids_;
    std::vector<Held> held_;     // by id
    std::vector<int64_t> keys_;  // by id: order_key()
    Set ordered_, strays_;
    // The last of ordered() in the lists' order: order key and number.
    std::optional<std::pair<int64_t, int64_t>> last_;
    Set calls_, listed_, published_, closed_;
    Set open_, odd_dates_;
    // The variable bytes at the last count, and the most they may have
    // grown since.
    size_t counted_ = 0, grown_ = 0;
};

}  // namespace call_sets
