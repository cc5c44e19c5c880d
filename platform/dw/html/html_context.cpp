// The context payload: the server's row state in a compact binary form.
// Sealing (encryption and MAC) lives in html_context_key.cpp; this file only
// writes and reads bytes, and reads them as if they were hostile.
#include <sodium.h>

#include <cstring>

#include "platform/dw/html/html_internal.h"

namespace platform::dw {

namespace {

// Every payload starts with these four bytes; decode_payload refuses any other start as another
// version before it reads anything else.
constexpr char kMagic[] = {'H', 'D', 'C', '2'};
// Upper bounds that decode_payload applies to the column count, the number of paging keys and the
// count key's length.
constexpr std::uint64_t kMaxColumns = 4096;
constexpr std::uint64_t kMaxKeys = 16;
constexpr size_t kMaxCountKey = 64;

// Appends the payload fields in exactly the order decode_payload reads them back; nothing in the
// stream names its fields, so the two functions must change together.
class Writer {
public:
    // The expected size is only a capacity hint; appends grow past it.
    explicit Writer(size_t expected) { out_.reserve(expected); }
    void byte(std::uint8_t b) { out_ += static_cast<char>(b); }
    // Little-endian base 128: seven bits per byte, with the high bit set while more bytes follow;
    // 300 becomes 0xAC 0x02.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<std::uint8_t>(v));
    }
    // Zigzag mapping keeps small negatives short: 0 becomes 0, -1 becomes 1, 1 becomes 2, and -3
    // becomes 5.
    void svarint(long v) { varint(v < 0 ? (static_cast<std::uint64_t>(-(v + 1)) << 1) | 1 : static_cast<std::uint64_t>(v) << 1); }
    // Length-prefixed, so the text may hold any byte, NUL included.
    void text(std::string_view s) {
        varint(s.size());
        out_.append(s);
    }
    // A kind byte, then that kind's payload; a number is the double's eight bytes as they lie in
    // memory, and Null has none.
    void value(const Value& v) {
        byte(static_cast<std::uint8_t>(v.kind()));
        switch (v.kind()) {
            case Kind::Null: break;
            case Kind::String: text(v.str()); break;
            case Kind::Number: {
                double d = v.num();
                char raw[8];
                std::memcpy(raw, &d, 8);
                out_.append(raw, 8);
                break;
            }
            case Kind::Date: date(v.date()); break;
            case Kind::DateTime: date(v.datetime().date); time(v.datetime().time); break;
            case Kind::Time: time(v.time()); break;
        }
    }
    // No column count is written here: the reader takes it from the payload header and reads that
    // many modified flags, current values and original values.
    void row(const Row& r) {
        byte(static_cast<std::uint8_t>(r.status));
        for (auto m : r.modified) byte(m ? 1 : 0);
        for (const Value& v : r.current) value(v);
        for (const Value& v : r.original) value(v);
    }
    std::string take() { return std::move(out_); }

private:
    void date(const Date& d) { svarint(d.year); varint(d.month); varint(d.day); }
    void time(const Time& t) { varint(t.hour); varint(t.minute); varint(t.second); varint(t.microsecond); }
    std::string out_;
};

// Reads a payload through one cursor and keeps the first failure in error_; callers test ok()
// between steps, and decode_payload discards everything read once it fails.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    size_t left() const { return in_.size() - pos_; }
    bool at_end() const { return pos_ == in_.size(); }
    // Only the first reason is kept, and that is the one decode_payload reports; it returns false
    // so that row() can return it directly.
    bool fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }

    // Past the end it records truncation and yields 0, so callers need no bounds check of their
    // own.
    std::uint8_t byte() {
        if (pos_ >= in_.size()) {
            fail("the context is truncated");
            return 0;
        }
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    // At most ten bytes are read (shifts 0 to 63); a longer run of continuation bytes is refused
    // rather than shifted out of range.
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = byte();
            if (!ok()) return 0;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        fail("the context holds a bad number");
        return 0;
    }
    long svarint() {
        std::uint64_t u = varint();
        // Keeps the value small enough for half to fit a long and for -half - 1 not to overflow; u
        // = 5 gives half 2 and, being odd, -3.
        if (u > (std::uint64_t{1} << 62)) {
            fail("the context holds a number out of range");
            return 0;
        }
        const long half = static_cast<long>(u >> 1);
        return (u & 1) ? -half - 1 : half;
    }
    // A count of items of at least `min_size` bytes each, checked against
    // what is left so that no count allocates more than the input allows.
    std::uint64_t count(size_t min_size) {
        // With 10 bytes left and items of at least 3 bytes, any count above 3 fails, so no resize
        // by a count outgrows the input.
        std::uint64_t n = varint();
        if (ok() && n > left() / (min_size ? min_size : 1)) fail("the context holds a bad count");
        return ok() ? n : 0;
    }
    std::string text() {
        // count(1) has already checked n against what is left, so substr reads no further than the
        // input.
        std::uint64_t n = count(1);
        if (!ok()) return {};
        std::string s(in_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    Value value() {
        const std::uint8_t k = byte();
        switch (k) {
            case static_cast<std::uint8_t>(Kind::Null): return Value();
            case static_cast<std::uint8_t>(Kind::String): return Value(text());
            case static_cast<std::uint8_t>(Kind::Number): {
                if (left() < 8) {
                    fail("the context is truncated");
                    return Value();
                }
                double d;
                std::memcpy(&d, in_.data() + pos_, 8);
                pos_ += 8;
                // d != d holds only for NaN, which is refused.
                if (d != d) fail("the context holds a bad number");
                return Value(d);
            }
            case static_cast<std::uint8_t>(Kind::Date): return Value(date());
            // Date, then time, in the order Writer::value writes them.
            case static_cast<std::uint8_t>(Kind::DateTime): {
                DateTime dt;
                dt.date = date();
                dt.time = time();
                return Value(dt);
            }
            case static_cast<std::uint8_t>(Kind::Time): return Value(time());
            default: fail("the context holds a value of unknown kind"); return Value();
        }
    }
    // Fills r for a payload with `columns` columns; statuses above 3 and flags other than 0 or 1
    // are refused, and the value loops stop at the first failure.
    bool row(std::uint32_t columns, Row& r) {
        const std::uint8_t status = byte();
        if (status > 3) return fail("the context holds a bad row status");
        r.status = static_cast<RowStatus>(status);
        r.modified.resize(columns);
        for (auto& m : r.modified) {
            std::uint8_t b = byte();
            if (b > 1) return fail("the context holds a bad column status");
            m = b;
        }
        r.current.reserve(columns);
        r.original.reserve(columns);
        for (std::uint32_t c = 0; c < columns && ok(); ++c) r.current.push_back(value());
        for (std::uint32_t c = 0; c < columns && ok(); ++c) r.original.push_back(value());
        return ok();
    }

private:
    // The coarse range check keeps the casts to int in range before valid_date judges the whole
    // date.
    Date date() {
        Date d;
        const long y = svarint();
        const std::uint64_t m = varint(), day = varint();
        if (!ok()) return d;
        if (y < 1 || y > 9999 || m < 1 || m > 12 || day < 1 || day > 31) {
            fail("the context holds an impossible date");
            return d;
        }
        d = Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(day)};
        if (!valid_date(d)) fail("the context holds an impossible date");
        return d;
    }
    // Each field must lie in its clock range: hour 0 to 23, minute and second 0 to 59, microsecond
    // below one million.
    Time time() {
        Time t;
        const std::uint64_t h = varint(), mi = varint(), s = varint(), us = varint();
        if (!ok()) return t;
        if (h > 23 || mi > 59 || s > 59 || us > 999999) {
            fail("the context holds an impossible time");
            return t;
        }
        return Time{static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), static_cast<int>(us)};
    }

    std::string_view in_;
    size_t pos_ = 0;
    std::string error_;
};

// A row count, then each row in turn; read_rows expects the same shape.
void write_rows(Writer& w, const std::vector<Row>& rows) {
    w.varint(rows.size());
    for (const Row& r : rows) w.row(r);
}

bool read_rows(Reader& r, std::uint32_t columns, std::vector<Row>& out) {
    // A row takes at least a status byte plus, per column, a status byte and
    // two value kinds.
    const std::uint64_t n = r.count(1 + 3 * static_cast<size_t>(columns));
    // n has passed count(), so this allocation stays within the bytes left; with 4 columns each
    // row must have at least 13 of them.
    out.resize(n);
    for (auto& row : out)
        if (!r.row(columns, row)) return false;
    return r.ok();
}

}  // namespace

// Hashes the name, the update table, and each column's name, type, database name, key flag and
// updatable flag into a 16-byte BLAKE2b digest, returned as 32 lowercase hex digits; a change to
// any of these gives a different fingerprint.
std::string definition_fingerprint(const Definition& def) {
    std::string text = def.name + '\n' + def.update.table + '\n';
    for (const ColumnDef& c : def.columns) {
        text += c.name + '\t' + type_name(c.type) + '\t' + c.dbname + '\t' + (c.key ? "k" : "-") +
                (c.updatable ? "u" : "-") + '\n';
    }
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    // Two digits per byte, plus the terminating NUL that sodium_bin2hex writes.
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

std::string encode_payload(const ContextState& s) {
    // About a dozen bytes a value; a guess, the writer grows past it.
    const size_t rows = s.primary.size() + s.filter.size() + s.deleted.size();
    // For example, 10 rows of 5 columns reserve 64 bytes plus the fingerprint plus 10 × 126, and
    // 24 more per editable item.
    Writer w(64 + s.fingerprint.size() + rows * (1 + s.columns * 25) + s.editable.size() * 24);
    for (char c : kMagic) w.byte(static_cast<std::uint8_t>(c));
    w.text(s.fingerprint);
    w.text(s.session);
    w.svarint(s.made);
    w.svarint(s.current_row);
    w.svarint(s.first_row);
    w.svarint(s.shown_first);
    // One byte, 0 or 1; the reader refuses any other value.
    w.byte(s.has_rows ? 1 : 0);
    // The column count is written once, and every row below is read with it.
    w.varint(s.columns);
    write_rows(w, s.primary);
    write_rows(w, s.filter);
    write_rows(w, s.deleted);
    w.varint(s.editable.size());
    for (const EditableItem& e : s.editable) {
        w.varint(e.index);
        w.text(e.control);
        w.varint(e.column);
    }
    // The count, keys and note follow only for a paged list, so other
    // contexts stay as they were; a list that cannot be keyed has no keys.
    if (s.total >= 0) {
        // The tail is written only when total is at least 0; decode_payload reads it only when
        // bytes remain after the editable items.
        w.svarint(s.total);
        w.svarint(s.last_row);
        w.varint(s.first_key.size());
        for (const Value& v : s.first_key) w.value(v);
        for (const Value& v : s.last_key) w.value(v);
        // The count key goes out whenever a note follows, even if the key is empty, because the
        // reader finds the note only by its position after the key.
        if (!s.count_key.empty() || !s.count_note.empty()) w.text(s.count_key);
        if (!s.count_note.empty()) w.text(s.count_note);
    }
    return w.take();
}

bool decode_payload(std::string_view bytes, ContextState& out, std::string& error) {
    // Cleared first, so fields that a payload leaves out, such as the paging tail, keep their
    // defaults.
    out = ContextState{};
    Reader r(bytes);
    for (char c : kMagic) {
        if (r.byte() != static_cast<std::uint8_t>(c)) {
            error = "the context is not of this version";
            return false;
        }
    }
    out.fingerprint = r.text();
    out.session = r.text();
    out.made = r.svarint();
    out.current_row = r.svarint();
    out.first_row = r.svarint();
    out.shown_first = r.svarint();
    const std::uint8_t has_rows = r.byte();
    // Any value other than 0 or 1 is refused.
    if (has_rows > 1) r.fail("the context holds a bad flag");
    out.has_rows = has_rows == 1;
    const std::uint64_t columns = r.varint();
    // Checked before the cast to 32 bits, so a large count cannot wrap into an accepted one.
    if (r.ok() && columns > kMaxColumns) r.fail("the context holds too many columns");
    out.columns = static_cast<std::uint32_t>(columns);
    if (r.ok()) read_rows(r, out.columns, out.primary);
    if (r.ok()) read_rows(r, out.columns, out.filter);
    if (r.ok()) read_rows(r, out.columns, out.deleted);
    // Each item takes at least three bytes: two varints and a text length.
    const std::uint64_t n = r.ok() ? r.count(3) : 0;
    for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
        EditableItem e;
        const std::uint64_t index = r.varint();
        e.control = r.text();
        const std::uint64_t column = r.varint();
        // The index must fit in 32 bits, and the column must be one the payload holds, so lookups
        // by column stay inside each row.
        if (r.ok() && (index > 0xffffffffu || column >= out.columns))
            r.fail("the context names a column it does not hold");
        e.index = static_cast<std::uint32_t>(index);
        e.column = static_cast<std::uint32_t>(column);
        out.editable.push_back(std::move(e));
    }
    if (r.ok() && !r.at_end()) {
        out.total = r.svarint();
        out.last_row = r.svarint();
        // Each key adds one value to first_key and one to last_key, each at least a kind byte,
        // hence two bytes per key.
        const std::uint64_t keys = r.count(2);
        if (r.ok() && (keys > kMaxKeys || out.total < 0)) r.fail("the context holds bad keys");
        for (std::uint64_t i = 0; i < keys && r.ok(); ++i) out.first_key.push_back(r.value());
        for (std::uint64_t i = 0; i < keys && r.ok(); ++i) out.last_key.push_back(r.value());
        // Key and note are positional and optional: each is read only while bytes remain.
        if (r.ok() && !r.at_end()) out.count_key = r.text();
        if (r.ok() && out.count_key.size() > kMaxCountKey) r.fail("the context holds a bad count key");
        if (r.ok() && !r.at_end()) out.count_note = r.text();
        if (r.ok() && out.count_note.size() > kMaxCountNote) r.fail("the context holds a bad count note");
    }
    // Bytes left over mean the writer and the reader disagree about the layout, so the whole
    // payload is refused.
    if (r.ok() && !r.at_end()) r.fail("the context has bytes after its end");
    if (!r.ok()) {
        error = r.error();
        out = ContextState{};
        return false;
    }
    return true;
}

}  // namespace platform::dw
