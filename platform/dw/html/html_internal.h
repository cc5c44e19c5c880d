// Shared between the HTML generator, the context codec and SetHTMLAction.
// Not part of the public interface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/text.h"

namespace platform::dw {

// Lets maps keyed by text be searched with a string_view.
using TextHash = platform::text::TextHash;

// Per-DataStore state of the browser pages.
struct HtmlState {
    long first_row = 1;            // first row of the shown page
    std::string fingerprint;       // of the definition first_row belongs to
    std::string error;             // why the last action failed
    bool show_error = false;       // the page shows it (a refused context)
    bool rendering = false;        // Describe inside a render must not render again
    HtmlSession session;           // of the running request
    // What the fingerprint was computed from, so that it is hashed again
    // only when those fields change.
    std::string fingerprint_name, fingerprint_table;
    std::vector<ColumnDef> fingerprint_columns;
    // Property expressions parsed by the generator, by text (nullptr: does
    // not parse). Owned here so that no other cache can free them while a
    // render holds them.
    std::unordered_map<std::string, std::shared_ptr<const Expression>, TextHash, std::equal_to<>> expressions;
};

// A control whose input the browser may change: rendered row index i (0 for
// the first shown row), the control's name and its column (0-based).
struct EditableItem {
    std::uint32_t index = 0;
    std::string control;
    std::uint32_t column = 0;
    bool operator==(const EditableItem&) const = default;
};

// What a context carries. Rows are carried only for updatable definitions:
// read-only lists are retrieved again on every request.
struct ContextState {
    std::string fingerprint;  // definition_fingerprint()
    std::string session;      // HtmlSession::binding of the request that made it
    std::int64_t made = 0;    // HtmlSession::now of that request
    long current_row = 0;
    long first_row = 1;       // page position
    long shown_first = 1;     // absolute row of rendered index 0
    bool has_rows = false;
    std::uint32_t columns = 0;
    std::vector<Row> primary, filter, deleted;
    std::vector<EditableItem> editable;
    // Keyed paging of a paged list: the list's count when the page was
    // made, the last row shown, and the key values of the first and last
    // rows shown (empty when the list is not keyed).
    long total = -1;
    long last_row = 0;
    std::vector<Value> first_key, last_key;
    // The count statement and its values, hashed: a later request may show
    // total instead of counting again only for the same list.
    std::string count_key;
    // What the page's count stood on (DataStore::set_paged_note), behind the
    // hash of the key the page bound it to.
    std::string count_note;
};

// The fields of a definition that the carried rows depend on (name, columns
// and their types, keys, update table), hashed: 32 hex digits.
std::string definition_fingerprint(const Definition& def);

// Payload bytes (before encryption) and back. decode_payload never trusts a
// count: every length is checked against the bytes left. False, with error
// set, on anything malformed.
std::string encode_payload(const ContextState& s);
[[nodiscard]] bool decode_payload(std::string_view bytes, ContextState& out, std::string& error);

// Base64url without padding, as sodium_bin2base64 writes it, appended to out.
void append_base64url(std::string& out, const unsigned char* data, size_t n);

// The signed, encrypted context text ("hd1." ...); "" when no secret is
// available. open_context verifies and decrypts; false with error set.
std::string seal_context(const ContextState& s);
[[nodiscard]] bool open_context(std::string_view text, ContextState& out, std::string& error);

// Upper bound on a posted context, signed and browser parts together.
inline constexpr size_t kMaxContextBytes = 8u << 20;
// Upper bound on a paged list's count note (DataStore::set_paged_note), its
// key's hash included; a longer note is not carried.
inline constexpr size_t kMaxCountNote = 16u << 10;

// Reaches the DataStore's buffers for the HTML code (a friend of DataStore).
struct HtmlAccess {
    static HtmlState& state(DataStore& ds);
    static std::vector<Row>& primary(DataStore& ds) { return ds.primary_; }
    static std::vector<Row>& filter(DataStore& ds) { return ds.filter_; }
    static std::vector<Row>& deleted(DataStore& ds) { return ds.delete_; }
    static long& current_row(DataStore& ds) { return ds.current_row_; }
    // A primary row by its number; nullptr when out of range or not held.
    static const Row* row(const DataStore& ds, long row) { return ds.row_at(row, Buffer::Primary); }
    // Rows before the first held one (paged retrieval; 0 otherwise).
    static long window_base(const DataStore& ds) { return ds.window_base_; }
    // The list's count of a paged retrieval, -1 otherwise.
    static long window_total(const DataStore& ds) { return ds.window_total_; }
    // The last row a paged retrieval's window holds (rows gone since the
    // count make it fewer than the page asked); row_count() otherwise.
    static long window_last_held(const DataStore& ds) {
        if (ds.window_total_ < 0 || !ds.window_loaded_) return ds.row_count();
        return ds.window_base_ + static_cast<long>(ds.primary_.size());
    }
    static const std::string& window_count_key(const DataStore& ds) { return ds.window_count_key_; }
    static const std::string& window_count_note(const DataStore& ds) { return ds.window_count_note_; }
    // The key values of a held row of a keyed window (empty otherwise).
    static std::vector<Value> window_key(const DataStore& ds, long row) {
        const long at = row - ds.window_base_ - 1;
        if (at < 0 || at >= static_cast<long>(ds.window_keys_.size())) return {};
        return ds.window_keys_[static_cast<size_t>(at)];
    }
    // What ds.evaluate does for a parsed expression: false (out null) for a
    // row out of range or an evaluation error.
    [[nodiscard]] static bool eval(DataStore& ds, const Expression& e, long row, Value& out) {
        out = Value();
        if (row < 0 || row > ds.row_count()) return false;
        return ds.eval_on(e, row ? ds.row_at(row, Buffer::Primary) : nullptr, row, out, nullptr);
    }
};

}  // namespace platform::dw
