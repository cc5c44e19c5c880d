// The calls as sets: the word dictionaries and the criterion sets.
#include "calls/sets/call_set_index.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "calls/sets/call_set_bytes.h"
#include "calls/sets/call_set_grams.h"

namespace call_sets {

// A word's node in its dictionary (its text past the string's own buffer
// apart), and a criterion value's with its set's struct.
constexpr size_t kWordNode = kTreeNode<std::string, uint32_t>;
constexpr size_t kValueNode = kHashNode<int32_t, Set>;

// The distinct words of one text over every call, sorted (a keyword's
// word-start test is a range of it), each with the calls holding it. A
// word no call holds any longer is dropped and its number reused.
struct Index::Dictionary {
    using Ids = std::map<std::string, uint32_t, std::less<>>;
    Ids ids;
    std::vector<Set> sets;              // by number
    std::vector<Ids::iterator> where;  // by number
    std::vector<uint32_t> free;
    // The short pieces' sets, kept with the words.
    Grams grams;
    // Every word once, each followed by a blank (no word holds one, nor
    // does a keyword, so no match spans two), with where each starts and
    // its number: what the anywhere test scans. Made again after changes
    // of the words (refresh).
    std::string text;
    std::vector<size_t> starts;
    std::vector<uint32_t> numbers;
    bool stale = true;
    // The bytes grown since the last take (an upper estimate).
    size_t grown = 0;

    explicit Dictionary(size_t gram_words) : grams(gram_words) {}

    void refresh() {
        grams.build([this](const auto& each) {
            for (const auto& [word, n] : ids) each(word, sets[n]);
        });
        grown += grams.take_grown();
        if (!stale) return;
        text.clear();
        starts.clear();
        numbers.clear();
        for (const auto& [word, n] : ids) {
            starts.push_back(text.size());
            numbers.push_back(n);
            text += word;
            text += ' ';
        }
        stale = false;
    }

    // Itself and the arrays that grow by doubling, counted from their
    // capacities (the sets' structs are in sets).
    size_t fixed_bytes() const {
        return heap_chunk(sizeof(Dictionary)) + heap_of(text) + heap_of(starts) + heap_of(numbers) + heap_of(sets) +
               heap_of(where) + heap_of(free) + grams.fixed_bytes();
    }

    uint32_t id(std::string_view word) {
        auto it = ids.find(word);
        if (it != ids.end()) return it->second;
        uint32_t n;
        if (!free.empty()) {
            n = free.back();
            free.pop_back();
        } else {
            n = static_cast<uint32_t>(sets.size());
            sets.emplace_back();
            where.emplace_back();
        }
        where[n] = ids.emplace(std::string(word), n).first;
        grams.word_added(word);
        stale = true;
        grown += kWordNode + heap_of(where[n]->first);
        return n;
    }

    void remove(uint32_t n, uint32_t call_no) {
        grown += remove_counted(sets[n], call_no);
        if (!sets[n].isEmpty()) return;
        grams.word_dropped(where[n]->first);
        ids.erase(where[n]);
        where[n] = ids.end();
        stale = true;
        sets[n] = Set();
        free.push_back(n);
    }

    static Set join(const std::vector<const Set*>& parts) {
        if (parts.empty()) return Set();
        if (parts.size() == 1) return *parts[0];
        std::vector<const Set*> in(parts);
        return Set::fastunion(in.size(), in.data());
    }
};

namespace {

// The distinct words of an upper-cased text: the pieces between blanks,
// empty ones skipped.
std::vector<std::string_view> distinct_words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

int64_t order_key(const std::optional<int64_t>& micros, int text_length) {
    if (!micros) return std::numeric_limits<int64_t>::min();
    // Past the keyed instants the key is the nearest one's: such a call is
    // held as a date in another form, and no order of the keys is used.
    return std::clamp(*micros, -kKeyedMicros + 1, kKeyedMicros - 1) * 64 + std::clamp(text_length, 0, 63);
}

bool order_keyed(const std::optional<int64_t>& micros) {
    return !micros || (*micros > -kKeyedMicros && *micros < kKeyedMicros);
}

Index::Index(size_t gram_words) {
    for (auto& d : dictionaries_) d = std::make_unique<Dictionary>(gram_words);
}

Index::~Index() = default;

void Index::add(Set& s, uint32_t id) { grown_ += add_counted(s, id); }

void Index::drop(Set& s, uint32_t id) { grown_ += remove_counted(s, id); }

void Index::drop_words(uint32_t id, Held& h) {
    for (uint32_t i = 0; i < h.word_count; ++i) {
        Dictionary& d = *dictionaries_[i < h.problem_words ? 0 : 1];
        d.grams.call_removed(id, d.where[h.word_ids[i]]->first);
        d.remove(h.word_ids[i], id);
    }
    h.word_ids.reset();
    h.word_count = h.problem_words = 0;
    for (auto& d : dictionaries_) grown_ += std::exchange(d->grown, 0) + d->grams.take_grown();
}

bool Index::expect(std::vector<std::pair<int64_t, int64_t>> calls) {
    if (ids_.size() != 0) return false;
    std::sort(calls.begin(), calls.end());
    std::vector<int64_t> numbers;
    numbers.reserve(calls.size());
    for (const auto& [key, number] : calls) numbers.push_back(number);
    if (!ids_.assign(std::move(numbers))) return false;
    held_.resize(calls.size());
    keys_.reserve(calls.size());
    for (const auto& [key, number] : calls) keys_.push_back(key);
    if (!calls.empty()) {
        ordered_.addRange(0, calls.size());
        grown_ += heap_of(ordered_);
        last_ = calls.back();
    }
    return true;
}

bool Index::put(const CallRow& row) {
    const std::pair<int64_t, int64_t> place{row.order, row.call_no};
    std::optional<uint32_t> id = ids_.find(row.call_no);
    if (id) {
        forget(*id);
        // Moved in the lists' order: its id no longer says where it is.
        if (keys_[*id] != row.order && ordered_.contains(*id)) {
            drop(ordered_, *id);
            add(strays_, *id);
        }
    } else {
        id = ids_.add(row.call_no);
        if (!id) return false;
        held_.emplace_back();
        keys_.push_back(row.order);
        if (!last_ || *last_ < place) {
            last_ = place;
            add(ordered_, *id);
        } else {
            add(strays_, *id);
        }
    }
    Held& h = held_[*id];
    keys_[*id] = row.order;
    std::vector<uint32_t> words;
    for (size_t t = 0; t < kTexts; ++t) {
        Dictionary& d = *dictionaries_[t];
        if (row.texts[t])
            for (std::string_view w : distinct_words(*row.texts[t])) {
                const uint32_t n = d.id(w);
                add(d.sets[n], *id);
                d.grams.call_added(*id, w);
                words.push_back(n);
            }
        grown_ += std::exchange(d.grown, 0) + d.grams.take_grown();
        if (t == 0) h.problem_words = static_cast<uint32_t>(words.size());
    }
    h.word_count = static_cast<uint32_t>(words.size());
    if (!words.empty()) {
        h.word_ids = std::make_unique<uint32_t[]>(words.size());
        std::copy(words.begin(), words.end(), h.word_ids.get());
        grown_ += heap_chunk(words.size() * sizeof(uint32_t));
    }
    for (size_t c = 0; c < kCriteria; ++c) {
        h.values[c] = row.values[c];
        if (row.values[c] == kNull) continue;
        const auto [it, made] = criteria_[c].try_emplace(row.values[c]);
        if (made) grown_ += kValueNode;
        add(it->second, *id);
    }
    add(calls_, *id);
    if (row.values[static_cast<size_t>(Criterion::customer)] != kNull) add(listed_, *id);
    if (row.published) add(published_, *id);
    if (row.closed) add(closed_, *id);
    if (row.open) add(open_, *id);
    if (row.odd_date) add(odd_dates_, *id);
    return true;
}

void Index::remove(int64_t call_no) {
    if (const std::optional<uint32_t> id = ids_.find(call_no)) forget(*id);
}

void Index::forget(uint32_t id) {
    if (!calls_.contains(id)) return;
    Held& h = held_[id];
    drop_words(id, h);
    for (size_t c = 0; c < kCriteria; ++c) {
        if (h.values[c] == kNull) continue;
        auto it = criteria_[c].find(h.values[c]);
        if (it == criteria_[c].end()) continue;
        drop(it->second, id);
        if (it->second.isEmpty()) criteria_[c].erase(it);
        h.values[c] = kNull;
    }
    for (Set* s : {&calls_, &listed_, &published_, &closed_}) drop(*s, id);
    for (Set* s : {&open_, &odd_dates_}) drop(*s, id);
}

CallRow Index::row(uint32_t id) const {
    CallRow out;
    out.call_no = ids_.number(id);
    out.order = keys_[id];
    const Held& h = held_[id];
    std::copy(std::begin(h.values), std::end(h.values), std::begin(out.values));
    for (uint32_t i = 0; i < h.word_count; ++i) {
        const size_t t = i < h.problem_words ? 0 : 1;
        std::string& text = out.texts[t] ? *out.texts[t] : out.texts[t].emplace();
        if (!text.empty()) text += ' ';
        text += dictionaries_[t]->where[h.word_ids[i]]->first;
    }
    out.published = published_.contains(id);
    out.closed = closed_.contains(id);
    out.open = open_.contains(id);
    out.odd_date = odd_dates_.contains(id);
    return out;
}

Set Index::word_start(Text text, std::string_view keyword) const {
    const Dictionary& d = *dictionaries_[static_cast<size_t>(text)];
    if (const Set* kept = d.grams.start(keyword)) return *kept;
    std::vector<const Set*> parts;
    for (auto it = d.ids.lower_bound(keyword); it != d.ids.end() && it->first.starts_with(keyword); ++it)
        parts.push_back(&d.sets[it->second]);
    return Dictionary::join(parts);
}

Set Index::anywhere(Text text, std::string_view keyword) const {
    const Dictionary& d = *dictionaries_[static_cast<size_t>(text)];
    if (const Set* kept = d.grams.inside(keyword)) return *kept;
    std::vector<const Set*> parts;
    if (d.stale) {
        for (const auto& [word, n] : d.ids)
            if (word.find(keyword) != std::string::npos) parts.push_back(&d.sets[n]);
        return Dictionary::join(parts);
    }
    // Each match, then on from the start of the next word.
    for (size_t at = d.text.find(keyword); at != std::string::npos;) {
        const auto next = std::upper_bound(d.starts.begin(), d.starts.end(), at);
        const auto k = static_cast<size_t>(next - d.starts.begin()) - 1;
        parts.push_back(&d.sets[d.numbers[k]]);
        if (k + 1 >= d.starts.size()) break;
        at = d.text.find(keyword, d.starts[k + 1]);
    }
    return Dictionary::join(parts);
}

void Index::refresh() {
    for (auto& d : dictionaries_) {
        d->refresh();
        grown_ += std::exchange(d->grown, 0);
    }
}

Set Index::criterion(Criterion c, int32_t value) const {
    const auto& sets = criteria_[static_cast<size_t>(c)];
    auto it = sets.find(value);
    return it == sets.end() ? Set() : it->second;
}

Set Index::numbered(int64_t from, int64_t to) const {
    std::vector<uint32_t> ids = ids_.within(from, to);
    std::sort(ids.begin(), ids.end());
    return Set(ids.size(), ids.data()) & calls_;
}

std::vector<int32_t> Index::values(Criterion c) const {
    std::vector<int32_t> out;
    for (const auto& [value, calls] : criteria_[static_cast<size_t>(c)]) out.push_back(value);
    return out;
}

size_t Index::words(Text text) const { return dictionaries_[static_cast<size_t>(text)]->ids.size(); }

size_t Index::fixed_bytes() const {
    // Its own struct as the host holds it, on the heap.
    size_t out = heap_chunk(sizeof(Index)) + ids_.bytes() + heap_of(held_) + heap_of(keys_);
    for (const auto& d : dictionaries_) out += d->fixed_bytes();
    for (const auto& sets : criteria_) out += heap_of_buckets(sets);
    return out;
}

size_t Index::variable_bytes() const {
    size_t out = 0;
    for (const Held& h : held_) out += heap_chunk(h.word_count * sizeof(uint32_t));
    for (const auto& d : dictionaries_) {
        for (const auto& [word, n] : d->ids) out += kWordNode + heap_of(word);
        for (const Set& s : d->sets) out += heap_of(s);
        out += d->grams.bytes();
    }
    for (const auto& sets : criteria_)
        for (const auto& [v, s] : sets) out += kValueNode + heap_of(s);
    for (const Set* s : {&calls_, &listed_, &published_, &closed_}) out += heap_of(*s);
    for (const Set* s : {&open_, &odd_dates_, &ordered_, &strays_}) out += heap_of(*s);
    return out;
}

size_t Index::bytes() const { return fixed_bytes() + variable_bytes(); }

void Index::recount() {
    counted_ = variable_bytes();
    grown_ = 0;
    for (auto& d : dictionaries_) {
        d->grown = 0;
        (void)d->grams.take_grown();
    }
}

bool Index::within(size_t max) {
    if (max == 0 || estimate() <= max) return true;
    if (grown_ < max / 64 && fixed_bytes() + counted_ <= max) return true;
    recount();
    return estimate() <= max;
}

void Index::optimize() {
    auto squeeze = [](Set& s) {
        s.runOptimize();
        s.shrinkToFit();
    };
    for (auto& d : dictionaries_) {
        for (Set& s : d->sets) squeeze(s);
        d->grams.optimize();
    }
    for (auto& sets : criteria_)
        for (auto& [v, s] : sets) squeeze(s);
    for (Set* s : {&calls_, &listed_, &published_, &closed_}) squeeze(*s);
    for (Set* s : {&open_, &odd_dates_, &ordered_, &strays_}) squeeze(*s);
    // What the sets gave back, and what a squeeze's copy may have taken.
    recount();
}

}  // namespace call_sets
