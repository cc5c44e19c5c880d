// platform/dw/: the DataWindow engine stand-in. The DataStore lives here
// (datastore*.cpp, describe_modify.cpp, with its SQL in retrieve_args.h and
// update_sql.h and its value conversion in column_value.h); the folders below
// hold what it is built from: definition/ (the format), expr/ (the
// expression language), format/ (display formats), html/ (the browser
// pages). docs/engine-layout.md describes the layout.
//
// A DataStore: one DataWindow definition bound to a transaction, with its
// rows in three buffers (primary, filter, delete), the statuses that decide
// what a save writes, and the events that let service classes take part.
//
// Rows and columns are numbered from 1, as the pages number them. Calls that
// fail answer -1 (or nullopt / nullptr) and change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/definition/definition.h"
#include "platform/dw/expr/expression.h"
#include "platform/dw/html/html.h"
#include "platform/value.h"

namespace platform::dw {

enum class Buffer { Primary, Filter, Delete };
enum class RowStatus { NotModified = 0, DataModified = 1, New = 2, NewModified = 3 };
enum class SqlKind { Select, Insert, Update, Delete };

// "Primary!", "primary", "FILTER!" ...; nullopt for anything else.
[[nodiscard]] std::optional<Buffer> parse_buffer(std::string_view text);
// "NotModified!", "datamodified", "New!", "NewModified" ...
[[nodiscard]] std::optional<RowStatus> parse_status(std::string_view text);
std::string_view status_name(RowStatus s);  // "NotModified!" ...

// An item the browser changed in a posted context: its row (1-based, primary
// buffer), its column (1-based) and the control whose input posted it.
struct PostedItem {
    long row = 0;
    int column = 0;
    std::string control;
};

// A value posted for a column that cannot hold it, found before anything
// changed: not of the column's type, longer than `limit` characters, or
// neither the on nor the off value of a check box.
struct RefusedValue {
    enum class Why { Type, Length, CheckBox };
    long row = 0;         // 1-based, primary buffer
    int column = 0;       // 1-based
    std::string control;  // the input that posted it
    Why why = Why::Type;
    long limit = 0;       // Length: the most characters the column takes
};

// The most characters a posted text takes in a column without a width of
// its own (`string`), unless the DataStore is told otherwise.
inline constexpr long kDefaultTextLimit = 65536;

// Event sink. The defaults are the answers of a DataStore nobody listens to.
// Answers: retrievestart 0 go on, 1 do not retrieve, 2 keep rows and append;
// sqlpreview 0 go on, 1 stop with failure, 2 skip this statement;
// updatestart 1 stops the save; htmlcontextapplied 1 skips the action;
// htmlcontextcheck 1 refuses the post (the DataStore goes back to what it
// held and set_html_action answers -3).
class DataStoreEvents {
public:
    virtual ~DataStoreEvents() = default;
    virtual long retrievestart() { return 0; }
    virtual void retrieveend(long rows) { (void)rows; }
    virtual long sqlpreview(SqlKind kind, std::string& sql, Buffer buffer, long row) {
        (void)kind; (void)sql; (void)buffer; (void)row;
        return 0;
    }
    virtual long updatestart() { return 0; }
    virtual void updateend(long inserted, long updated, long deleted) {
        (void)inserted; (void)updated; (void)deleted;
    }
    virtual long htmlcontextapplied(std::string_view action) { (void)action; return 0; }
    // After a posted context was applied and before htmlcontextapplied: the
    // items whose posted value differs from the one the context was sealed
    // with (values the server sealed are its own; only these came from the
    // browser).
    virtual long htmlcontextcheck(std::span<const PostedItem> changed) { (void)changed; return 0; }
    // A posted value was refused (set_html_action answers -3): the text the
    // listener reported it with, which the form then does not repeat; ""
    // leaves the report to the form (the engine's English text).
    virtual std::string htmlvaluerefused(const RefusedValue& refused) { (void)refused; return ""; }
    virtual long dberror(long code, std::string_view text, std::string_view sql,
                         Buffer buffer, long row) {
        (void)code; (void)text; (void)sql; (void)buffer; (void)row;
        return 0;
    }
};

struct HtmlState;
struct ContextState;

// The definition a DataStore is bound to. A registered definition is shared
// read-only (the registry keeps it for the life of the program); the first
// change copies it, so Modify never reaches the registry or other DataStores.
class DefinitionHandle {
public:
    DefinitionHandle() = default;
    // Shares def (nullptr: no definition).
    void share(const Definition* def) { own_.reset(); shared_ = def; }
    // Takes def over as this DataStore's own.
    void own(std::unique_ptr<Definition> def) { own_ = std::move(def); shared_ = nullptr; }
    const Definition* get() const { return own_ ? own_.get() : shared_; }
    const Definition* operator->() const { return get(); }
    const Definition& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    // The definition for changing: copied from the shared one on first use;
    // nullptr when there is none.
    Definition* mut();

private:
    const Definition* shared_ = nullptr;
    std::unique_ptr<Definition> own_;
};

struct Row {
    std::vector<Value> current;
    std::vector<Value> original;
    std::vector<std::uint8_t> modified;  // per column: 1 = DataModified
    RowStatus status = RowStatus::NotModified;
};

class DataStore {
public:
    DataStore();
    ~DataStore();
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    // ---- binding ----------------------------------------------------------
    // Binds the registered definition of that name. Unknown name: false, and
    // the DataStore is left without a definition (Describe "datawindow.units"
    // answers ""). Rows and Modify changes of the previous binding are gone.
    [[nodiscard]] bool set_dataobject(std::string_view name);
    const std::string& dataobject() const { return dataobject_; }
    // Builds the definition from syntax text: "" or the parse error.
    [[nodiscard]] std::string create(std::string_view syntax);
    bool has_definition() const { return def_ != nullptr; }
    const Definition* definition() const { return def_.get(); }
    // For changing the definition: this DataStore's own copy from then on.
    Definition* definition() { return def_.mut(); }

    // Binding succeeds also when t is not connected (1); nullptr gives -1.
    [[nodiscard]] int set_trans_object(db::Transaction* t);
    db::Transaction* transaction() const { return trans_; }
    void set_events(DataStoreEvents* events) { events_ = events; }
    DataStoreEvents* events() const { return events_; }

    // ---- rows and items ---------------------------------------------------
    // Paged, the count of rows the statement selects; only the rows of the
    // page shown are held (see paged()).
    long row_count() const { return window_total_ >= 0 ? window_total_ : static_cast<long>(primary_.size()); }
    long filtered_count() const { return static_cast<long>(filter_.size()); }
    long deleted_count() const { return static_cast<long>(delete_.size()); }
    long modified_count() const;  // rows of primary and filter that a save would write
    long column_count() const;
    // 1-based column number of a column name, or 0.
    int column_number(std::string_view name) const;
    std::string column_name(int col) const;  // "" when out of range

    [[nodiscard]] long insert_row(long before);  // 0 appends; the new row's number, or -1
    [[nodiscard]] int delete_row(long row);      // moves the row to the delete buffer
    int reset();                   // all buffers emptied, definition kept
    int reset_update();            // statuses cleared, originals := current
    [[nodiscard]] long rows_discard(long first, long last, Buffer b);

    // nullopt for a row or column out of range.
    std::optional<Value> get_item(long row, int col, Buffer b = Buffer::Primary,
                                  bool original = false) const;
    std::optional<Value> get_item(long row, std::string_view col, Buffer b = Buffer::Primary,
                                  bool original = false) const;
    // Converts v to the column's type (text is parsed); -1 when it cannot.
    [[nodiscard]] int set_item(long row, int col, const Value& v, Buffer b = Buffer::Primary);
    [[nodiscard]] int set_item(long row, std::string_view col, const Value& v, Buffer b = Buffer::Primary);

    // col 0 gives the row status; a column gives NotModified or DataModified.
    std::optional<RowStatus> get_item_status(long row, int col, Buffer b) const;
    [[nodiscard]] int set_item_status(long row, int col, Buffer b, RowStatus s);

    long get_row() const { return current_row_; }
    [[nodiscard]] int set_row(long row);
    int get_column() const { return current_col_; }
    [[nodiscard]] int set_column(int col);
    [[nodiscard]] int set_column(std::string_view col);
    // The text being edited in the current column (gettext()); set by the
    // HTML context, empty otherwise.
    void set_edit_text(std::string text) { edit_text_ = std::move(text); }

    // ---- retrieval and saving --------------------------------------------
    // Retrieves with positional arguments matched to the declared ones.
    // Row count, or -1 (dberror raised) on a database error or a missing
    // transaction. A definition without SQL retrieves nothing and answers 0.
    [[nodiscard]] long retrieve(std::span<const db::Param> args = {});
    // Writes deletes, then changed rows of primary and filter, in one
    // transaction. 1, or -1 when updatestart refused, a statement failed
    // (dberror raised) or the accept-text check failed.
    [[nodiscard]] int update(bool accept_text = true, bool reset_flags = true);
    // Re-reads a stored primary row (found by its original key) with the
    // last retrieve's arguments; its values become current and original.
    // 1, or -1 for a new row, a row no longer there, or a database error.
    [[nodiscard]] long reselect_row(long row);

    // The retrieval arguments of the last retrieve, by declared name (a list
    // argument answers null); nullopt for a name it did not bind.
    std::optional<Value> argument(std::string_view name) const;

    // Paged retrieval: a read-only definition (no update table) with
    // HTMLGen.PageSize above 0 and DataWindow.Retrieve.Paged "yes". retrieve
    // then runs only a count (DataWindow.Retrieve.Count when set, else a
    // COUNT(*) over the select) and answers it; row_count() is that count,
    // and the rows of the page shown are read when the HTML is generated
    // (LIMIT/OFFSET, from the far end with the ORDER BY turned round when
    // that is nearer), so that a list of any length costs one page. The
    // select must order its rows completely (a key last). Row numbers stay
    // those of the whole list; rows outside the page read as absent. Any
    // change of the rows (insert, delete, filter, import, reset) ends the
    // paging and keeps the rows held.
    bool paged() const;
    // Reads rows first..last of a paged retrieval (nothing when they are
    // held or out of range); false after a database error (dberror raised).
    bool load_window(long first, long last);
    // The rows of a paged retrieval picked elsewhere (in memory): given the
    // positions first..last (1-based, in the list's order) of a window, rows
    // answers the values of markers that keep the select to exactly those
    // rows. Each window is then read with those values from its first row
    // (no offset, no seek). Cleared by set_select; empty: not used.
    using WindowRows = std::function<std::vector<db::Param>(long first, long last)>;
    void set_window_rows(WindowRows rows) { window_rows_ = std::move(rows); }

    // ---- property language ------------------------------------------------
    // Blank-separated properties, one answer line each; "!" for unknown.
    std::string describe(std::string_view props);
    // "" when every item applied, else the error of the first failing item.
    [[nodiscard]] std::string modify(std::string_view text);
    // Installs the select of later retrieves: neutral SQL whose ":name"
    // markers are bound from the declared retrieval arguments, so values
    // never enter the text. Result columns still bind by position.
    // 1, or -1 without a definition.
    [[nodiscard]] int set_select(std::string sql);

    // ---- expressions --------------------------------------------------------
    // Evaluates expr against row (0: no row) of the primary buffer.
    [[nodiscard]] bool evaluate(std::string_view expr, long row, Value& out, std::string* error = nullptr);
    // The value of an object's property for a row: the expression's result
    // when it evaluates, else the fixed value. "" for a missing property.
    std::string property_value(const ObjectDef& obj, std::string_view key, long row);

    // What page() and pagecount() answer; the HTML generator sets it while it
    // renders a page. Both are 1 otherwise.
    struct PageInfo {
        long page = 1;
        long page_count = 1;
    };
    void set_page_info(PageInfo p) { page_info_ = p; }
    PageInfo page_info() const { return page_info_; }

    // ---- sort, filter, find -----------------------------------------------
    [[nodiscard]] int set_sort(std::string_view criteria);
    [[nodiscard]] int sort();
    [[nodiscard]] int set_filter(std::string_view expr);
    [[nodiscard]] int filter();
    long find(std::string_view expr, long start, long end);

    // ---- drop-down children -------------------------------------------------
    // The child DataStore of a drop-down column or control; nullptr when it
    // has none. The child lives as long as this DataStore's binding.
    // A child whose retrieval was deferred is retrieved here, on first use,
    // so that a list nobody shows or checks is never read.
    DataStore* get_child(std::string_view name);
    // get_child without the deferred retrieval: for setting a child up.
    DataStore* find_child(std::string_view name);
    // Keeps the arguments of a retrieval that runs when the parent's
    // get_child first hands this DataStore out; a retrieve before that
    // replaces it. The rows held until then are kept.
    void defer_retrieve(std::vector<db::Param> args);
    bool retrieve_deferred() const { return deferred_.has_value(); }
    // Runs every child retrieval still deferred; the number that failed.
    [[nodiscard]] long load_children();
    // Deferred child retrievals that failed since the binding (a failure
    // also raises dberror, as an eager retrieval's does).
    long child_failures() const { return child_failures_; }

    // ---- import and export --------------------------------------------------
    // TAB-separated rows, one per line; answers rows imported or negative.
    [[nodiscard]] long import_string(std::string_view text, long first_row = 1, long last_row = -1,
                       int first_col = 1, int last_col = -1, int dw_first_col = 1);
    // "TEXT", "CSV", "HTMLTABLE", "SQLINSERT"; -1 for any other type.
    [[nodiscard]] int save_as(const std::string& path, std::string_view type, bool headings);
    std::string save_as_text(std::string_view type, bool headings);

    // Raised by the engine itself and by children, so that a child's database
    // error reaches the owner's listener.
    long raise_dberror(long code, std::string_view text, std::string_view sql, Buffer b, long row);

    // ---- browser pages (html_render.cpp, html_action.cpp) -------------------
    // What Describe("DataWindow.Data.HTML") answers: the shown page of rows as
    // an HTML form, the client object with its data and signed context, and
    // the shared client runtime (docs/html-context.md).
    std::string generate_html();
    // Applies a posted action and context: 1 success (also for "" on a first
    // visit), -1 save refused by updatestart, -2 database error (dberror
    // raised), -3 context unusable (nothing changed), -4 action unknown or not
    // applicable (nothing done), -5 row out of range.
    [[nodiscard]] int set_html_action(std::string_view action, std::string_view context);
    // Why the last set_html_action did not answer 1; "" after a success.
    std::string html_action_error() const;
    // The next paged retrieve takes its count from a posted PageNext or
    // PagePrior context instead of counting again, when that context opens
    // for this definition and session and was made by the same count
    // statement with the same values; otherwise it counts. Nothing else of
    // the context is applied here (set_html_action still does that).
    void reuse_paged_count(std::string_view action, std::string_view context);
    // What a paged list's count stood on, as its page wants it kept (the
    // sizes its statement was built from, say): sealed into the contexts of
    // the retrieval held, with its count, for requests that give the same
    // key (a text of whatever the note depends on; only its hash travels).
    // Set after the retrieval it belongs to; the next retrieval drops it. A
    // note too long to carry is not carried.
    void set_paged_note(std::string_view key, std::string_view note);
    // The note of the context reuse_paged_count offered, when that context
    // opens for this definition and session and was sealed with key.
    [[nodiscard]] std::optional<std::string> offered_paged_note(std::string_view key) const;
    // The session of this request: sealed into the contexts generated from
    // now on and required of posted ones.
    void set_html_session(HtmlSession session);
    // The clock of that session (HtmlSession::now, seconds since the epoch):
    // the host's reading for this request; 0 when unset.
    [[nodiscard]] std::int64_t html_session_now() const;
    // Whether a control of a row offers v among its choices, as the
    // generated form lists them: a drop-down DataWindow's rows (its data
    // column, converted to the column's type), or the column's code table
    // for a list box or radio buttons. nullopt when the control offers no
    // list (another edit style, no such column control).
    std::optional<bool> html_choice_offered(std::string_view control, long row, const Value& v);
    // The options a drop-down control draws, in order, as plain text: the
    // value as the form posts it and the text shown (a drop-down
    // DataWindow's rows, or the code table). nullopt when the control
    // offers no list. What a browser fills a "dddw.clientlist" from.
    std::optional<std::vector<std::pair<std::string, std::string>>> html_choice_list(std::string_view control);
    // The label the generated form draws for a column control, as plain
    // text without its colon: a check box's own text, else the nearest text,
    // computed field, display column or check box left of the control on
    // its line, else the nearest one above it (same band, shown in the row,
    // holding a letter or digit). "" when there is none.
    std::string html_label(std::string_view control, long row);
    // The most characters a posted text takes in a `string` column (a
    // char(n) column takes n); kDefaultTextLimit until set.
    void set_text_limit(long chars) { text_limit_ = chars > 0 ? chars : kDefaultTextLimit; }
    long text_limit() const { return text_limit_; }

private:
    friend class RowContext;
    friend struct HtmlAccess;
    struct HtmlStateDeleter {
        void operator()(HtmlState* s) const;
    };
    struct ExprCache;
    std::vector<Row>& buffer(Buffer b);
    const std::vector<Row>& buffer(Buffer b) const;
    Row make_new_row() const;
    const Row* row_at(long row, Buffer b) const;  // nullptr out of range
    Row* row_at(long row, Buffer b);
    static void mark_column_modified(Row& r, size_t col);
    void clamp_current_row();
    void bind_definition();
    void clear_expressions();
    const Expression* cached(std::string_view text, std::string* error);
    // Evaluates e for one row of any buffer (row null: no row; row_no is what
    // getrow() answers). Nesting is bounded by kMaxEvalDepth.
    [[nodiscard]] bool eval_on(const Expression& e, const Row* row, long row_no, Value& out,
                 std::string* error);
    static constexpr int kMaxEvalDepth = 32;

    std::string dataobject_;
    DefinitionHandle def_;
    db::Transaction* trans_ = nullptr;
    DataStoreEvents* events_ = nullptr;
    DataStore* parent_ = nullptr;

    std::vector<Row> primary_, filter_, delete_;
    // Paged retrieval: primary_ holds rows window_base_ + 1 ... of
    // window_total_; window_total_ is -1 when not paged.
    long window_total_ = -1;
    long window_base_ = 0;
    bool window_loaded_ = false;
    // Keyed paging (platform/db/keyset.h): the key values of each held row
    // of a window whose list can be keyed (else empty), and the seek that a
    // posted Next or Prior asked for: the rows after (or before) the anchor
    // row, valid while the list still counts total rows.
    std::vector<std::vector<Value>> window_keys_;
    struct WindowSeek {
        bool backwards = false;
        long anchor_row = 0;
        long total = -1;
        std::vector<Value> anchor;
    };
    std::optional<WindowSeek> seek_;
    WindowRows window_rows_;
    // The count statement and its values of the paged retrieval, hashed
    // (sealed into the page's context), and the context offered by
    // reuse_paged_count for the next one.
    std::string window_count_key_;
    std::string window_count_note_;  // the key's hash, then the note
    std::string offered_context_;
    // The count of the offered context when it may stand for key; taken once.
    std::optional<long> offered_count(const std::string& key);
    // Opens the offered context for this definition and session.
    [[nodiscard]] bool open_offered(ContextState& out) const;
    // Reads rows first..last by the pending seek into rows/keys; false when
    // it cannot (then the window is read by its offset).
    [[nodiscard]] bool read_seek(long first, long last, std::vector<Row>& rows,
                                 std::vector<std::vector<Value>>& keys);
    // Raises the database error of a window's statement and empties the list.
    [[nodiscard]] bool window_failed(const std::string& sql);
    // Ends a paged retrieval: the rows held become the whole primary buffer.
    void end_window();
    // retrieve() of a paged definition: the count only (datastore_paged.cpp).
    long retrieve_paged(std::span<const db::Param> params);
    std::string paged_count_sql() const;
    long current_row_ = 0;
    int current_col_ = 0;
    std::string edit_text_;
    std::vector<std::pair<std::string, Value>> last_args_;
    std::vector<db::Param> last_params_;  // as the last retrieve bound them, for reselect_row
    std::unordered_map<std::string, std::unique_ptr<DataStore>> children_;
    std::optional<std::vector<db::Param>> deferred_;  // a child's retrieval not yet run
    long child_failures_ = 0;
    // Runs child's deferred retrieval, counting a failure.
    void load_child(DataStore& child);
    std::unique_ptr<ExprCache> exprs_;
    int eval_depth_ = 0;
    PageInfo page_info_;
    long text_limit_ = kDefaultTextLimit;
    std::unique_ptr<HtmlState, HtmlStateDeleter> html_;
};

}  // namespace platform::dw
