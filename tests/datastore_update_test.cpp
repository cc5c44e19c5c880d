// Saving a DataStore: the statements each row status produces, the WHERE
// modes, the save transaction and the events around it, on both databases.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "sql_events.h"
#include "test_db.h"

namespace {

using platform::DateTime;
using platform::Value;
using platform::db::Want;
using platform::dw::Buffer;
using platform::dw::DataStore;
using platform::dw::RowStatus;
using platform::dw::SqlKind;
using platform::dw::WhereMode;

class DataStoreUpdate : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Creates three tables for each database parameter: t_items (single key item_no, stamp
        // left null), t_parts (three-column key with upper-case names) and a one-row counter. It
        // then loads the two t_items rows that the tests compare against.
        db().exec(
            "CREATE TABLE t_items (item_no INTEGER NOT NULL PRIMARY KEY, item_name VARCHAR(40), "
            "qty INTEGER, note VARCHAR(200), stamp TIMESTAMP)");
        // The DataStore addresses these columns by its own lower-case names, such as prod_no.
        // CompositeKeysAndDatabaseNames expects the generated statements to use these database
        // spellings, such as PRODUCT_NO.
        db().exec(
            "CREATE TABLE t_parts (CUST_NO INTEGER NOT NULL, PRODUCT_NO INTEGER NOT NULL, "
            "SERIAL_NO VARCHAR(20) NOT NULL, NOTES VARCHAR(200), "
            "PRIMARY KEY (CUST_NO, PRODUCT_NO, SERIAL_NO))");
        // Starts at 0 so the updatestart handlers' increments can be counted. One increment in
        // each of two saves gives "2" at the end of UpdatestartChangesDecideTheRowsWritten.
        db().exec("CREATE TABLE t_counter (n INTEGER)");
        db().exec("INSERT INTO t_counter (n) VALUES (0)");
        restore_items();
    }

    // Resets t_items to exactly kItems so each loop case starts from the same two rows. Neither
    // row has a stamp, which is why expected WHERE clauses read "stamp IS NULL".
    void restore_items() {
        EXPECT_GE(trans().execute_immediate("DELETE FROM t_items"), 0);  // 100 when already empty
        // The sqlcode check accepts the not-found code as well as 0. The ASSERT stops the test
        // rather than letting it run against leftover rows.
        ASSERT_GE(trans().sqlcode, 0) << trans().sqlerrtext;
        db().exec("INSERT INTO t_items (item_no, item_name, qty, note) VALUES (1, 'apple', 5, NULL)");
        db().exec("INSERT INTO t_items (item_no, item_name, qty, note) VALUES (2, 'pear', 7, 'ripe')");
    }

    // Binds a fresh DataStore, retrieves, and forgets the retrieval's events.
    void open(const char* name, long expected_rows) {
        // A new DataStore per call means no buffers, statuses or originals survive from an earlier
        // case. The second reset of ev at the end leaves only the events of what the test does
        // next.
        ds = std::make_unique<DataStore>();
        ev = hdtest::SqlEvents{};
        ASSERT_TRUE(ds->set_dataobject(name)) << name;
        ASSERT_EQ(ds->set_trans_object(&trans()), 1);
        ds->set_events(&ev);
        // Only the first error text is shown on failure, because a failed retrieve is expected to
        // stop at one.
        ASSERT_EQ(ds->retrieve(), expected_rows) << (ev.errors.empty() ? "" : ev.errors[0].text);
        ev = hdtest::SqlEvents{};
    }

    // The rows of a table as "a,b,c|a,b,c", null as "~".
    std::string dump(const std::string& sql, size_t columns) {
        // Every column is fetched as text so results compare the same on both databases. For
        // example, the row (1, 'apple', 5, NULL) becomes "1,apple,5,~".
        std::vector<Want> wants(columns, Want::String);
        std::string out;
        EXPECT_GE(trans().query(sql, {}, wants,
                                [&](const std::vector<Value>& row) {
                                    // The separator goes only between rows, so an empty table
                                    // dumps as an empty string.
                                    if (!out.empty()) out += "|";
                                    for (size_t i = 0; i < row.size(); ++i)
                                        out += (i ? "," : "") +
                                               (row[i].is_null() ? std::string("~") : row[i].to_text());
                                    return true;
                                }),
                  0);
        EXPECT_EQ(trans().sqlcode, 0) << trans().sqlerrtext;
        return out;
    }
    // Leaves stamp out; tests that care about stamp read it separately. ORDER BY item_no is why a
    // key changed from 1 to 10 is listed after row 2.
    std::string items() {
        return dump("SELECT item_no, item_name, qty, note FROM t_items ORDER BY item_no", 4);
    }
    std::string parts() {
        return dump("SELECT CUST_NO, PRODUCT_NO, SERIAL_NO, NOTES FROM t_parts "
                    "ORDER BY CUST_NO, PRODUCT_NO, SERIAL_NO", 4);
    }

    // After a save with default flags, nothing may remain modified or deleted. New is allowed
    // because an inserted row with no changes is never written and keeps that status.
    void expect_all_clean() {
        EXPECT_EQ(ds->modified_count(), 0);
        EXPECT_EQ(ds->deleted_count(), 0);
        for (long r = 1; r <= ds->row_count(); ++r) {
            auto s = ds->get_item_status(r, 0, Buffer::Primary);
            EXPECT_TRUE(s == RowStatus::NotModified || s == RowStatus::New) << "row " << r;
        }
    }

    // Joins each error event's code and text, one per line, for use in assertion messages.
    std::string error_texts() const {
        std::string out;
        for (const auto& e : ev.errors) out += std::to_string(e.code) + " " + e.text + "\n";
        return out;
    }

    std::unique_ptr<DataStore> ds;
    hdtest::SqlEvents ev;
};

// t_items exactly as restore_items leaves it; every case that must write nothing expects this
// string.
const char* const kItems = "1,apple,5,~|2,pear,7,ripe";

// Row status and change -> the statements a save writes, and the table after.
TEST_P(DataStoreUpdate, StatusDecidesStatements) {
    // act changes the freshly retrieved DataStore. sql is the exact statement texts in preview
    // order, and table_after is items() after the save.
    struct Case {
        const char* name;
        std::function<void(DataStore&)> act;
        std::vector<std::string> sql;
        const char* table_after;
    };
    const Case cases[] = {
        {"changed column only",
         [](DataStore& d) { EXPECT_EQ(d.set_item(1, "name", Value("apricot")), 1); },
         {"UPDATE t_items SET item_name = ? WHERE item_no = ? AND item_name = ?"},
         "1,apricot,5,~|2,pear,7,ripe"},
        {"null original matched with IS NULL",
         [](DataStore& d) { EXPECT_EQ(d.set_item(1, "note", Value("fresh")), 1); },
         {"UPDATE t_items SET note = ? WHERE item_no = ? AND note IS NULL"},
         "1,apple,5,fresh|2,pear,7,ripe"},
        {"value set to null",
         [](DataStore& d) { EXPECT_EQ(d.set_item(2, "note", Value()), 1); },
         {"UPDATE t_items SET note = ? WHERE item_no = ? AND note = ?"},
         "1,apple,5,~|2,pear,7,~"},
        {"column that is not updatable",
         [](DataStore& d) { EXPECT_EQ(d.set_item(1, "shown", Value("x")), 1); },
         {},
         kItems},
        {"two changes of one row in one statement",
         [](DataStore& d) {
             // qty is changed before name, yet the expected SET lists item_name first. The order
             // follows the columns, not the order of the changes.
             EXPECT_EQ(d.set_item(2, "qty", Value(8)), 1);
             EXPECT_EQ(d.set_item(2, "name", Value("quince")), 1);
         },
         {"UPDATE t_items SET item_name = ?, qty = ? WHERE item_no = ? AND item_name = ? AND qty = ?"},
         "1,apple,5,~|2,quince,8,ripe"},
        {"insert leaves null columns out and keeps the initial value",
         [](DataStore& d) {
             // qty is never set, yet the INSERT carries it and the table shows 0. The null note is
             // left out of the column list entirely.
             long r = d.insert_row(0);
             EXPECT_EQ(d.set_item(r, "item_no", Value(3)), 1);
             EXPECT_EQ(d.set_item(r, "name", Value("plum")), 1);
         },
         {"INSERT INTO t_items (item_no, item_name, qty) VALUES (?, ?, ?)"},
         "1,apple,5,~|2,pear,7,ripe|3,plum,0,~"},
        {"new row left unchanged", [](DataStore& d) { EXPECT_GE(d.insert_row(0), 1); }, {}, kItems},
        {"NotModified then New, then a change",
         [](DataStore& d) {
             // Setting NotModified and then New leaves the row counted as unchanged. Only the
             // later note change makes it written, and the INSERT then carries every non-null
             // value: item_no 4, initial qty 0, note.
             long r = d.insert_row(1);
             EXPECT_EQ(d.set_item(r, "item_no", Value(4)), 1);
             EXPECT_EQ(d.set_item_status(r, 0, Buffer::Primary, RowStatus::NotModified), 1);
             EXPECT_EQ(d.set_item_status(r, 0, Buffer::Primary, RowStatus::New), 1);
             EXPECT_EQ(d.set_item(r, "note", Value("fig")), 1);
         },
         {"INSERT INTO t_items (item_no, qty, note) VALUES (?, ?, ?)"},
         "1,apple,5,~|2,pear,7,ripe|4,~,0,fig"},
        {"NotModified then New, unchanged",
         [](DataStore& d) {
             // The same status cycle with no later change leaves nothing to write.
             long r = d.insert_row(0);
             EXPECT_EQ(d.set_item(r, "item_no", Value(4)), 1);
             EXPECT_EQ(d.set_item_status(r, 0, Buffer::Primary, RowStatus::NotModified), 1);
             EXPECT_EQ(d.set_item_status(r, 0, Buffer::Primary, RowStatus::New), 1);
         },
         {},
         kItems},
        {"delete of a retrieved row",
         [](DataStore& d) { EXPECT_EQ(d.delete_row(2), 1); },
         {"DELETE FROM t_items WHERE item_no = ?"},
         "1,apple,5,~"},
        {"delete of a changed row checks the changed column",
         [](DataStore& d) {
             // The WHERE compares qty with the retrieved value 7, not the new 8; the unchanged
             // columns are not checked.
             EXPECT_EQ(d.set_item(2, "qty", Value(8)), 1);
             EXPECT_EQ(d.delete_row(2), 1);
         },
         {"DELETE FROM t_items WHERE item_no = ? AND qty = ?"},
         "1,apple,5,~"},
        {"delete of a new row",
         [](DataStore& d) {
             // The row never reached the database, so deleting it writes no statement.
             long r = d.insert_row(0);
             EXPECT_EQ(d.set_item(r, "item_no", Value(9)), 1);
             EXPECT_EQ(d.delete_row(r), 1);
         },
         {},
         kItems},
        {"key change is an update in place",
         [](DataStore& d) { EXPECT_EQ(d.set_item(1, "item_no", Value(10)), 1); },
         {"UPDATE t_items SET item_no = ? WHERE item_no = ?"},
         "2,pear,7,ripe|10,apple,5,~"},
    };
    // Each case reloads the table and reopens, so cases cannot affect one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore_items();
        open("t_sql_items", 2);
        c.act(*ds);
        // update() returns 1 on success and -1 on failure throughout these tests.
        ASSERT_EQ(ds->update(), 1) << error_texts();
        EXPECT_EQ(ev.sql_texts(), c.sql);
        EXPECT_EQ(items(), c.table_after);
        expect_all_clean();
        // Written once: a second save has nothing left to write.
        ev.previews.clear();
        // After a successful save, statuses are reset, so the second update() must produce no
        // preview at all.
        ASSERT_EQ(ds->update(), 1) << error_texts();
        EXPECT_TRUE(ev.previews.empty());
    }
}

// Filtering moves pear into the Filter buffer. The save must write deletes first, then Primary
// rows, then Filter rows.
TEST_P(DataStoreUpdate, DeletesThenPrimaryThenFilterRows) {
    open("t_sql_items", 2);
    ASSERT_EQ(ds->set_filter("item_no <> 2"), 1);
    ASSERT_EQ(ds->filter(), 1);
    ASSERT_EQ(ds->filtered_count(), 1);
    long r = ds->insert_row(0);
    EXPECT_EQ(ds->set_item(r, "item_no", Value(3)), 1);
    EXPECT_EQ(ds->set_item(r, "name", Value("plum")), 1);
    // The change is made directly in the Filter buffer; hidden rows are saved like visible ones.
    EXPECT_EQ(ds->set_item(1, "qty", Value(70), Buffer::Filter), 1);
    EXPECT_EQ(ds->delete_row(1), 1);
    ASSERT_EQ(ds->update(), 1) << error_texts();

    ASSERT_EQ(ev.previews.size(), 3u);
    const std::pair<SqlKind, Buffer> order[] = {
        {SqlKind::Delete, Buffer::Delete}, {SqlKind::Insert, Buffer::Primary}, {SqlKind::Update, Buffer::Filter}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ev.previews[i].kind, order[i].first) << i;
        EXPECT_EQ(ev.previews[i].buffer, order[i].second) << i;
        EXPECT_EQ(ev.previews[i].row, 1) << i;
    }
    EXPECT_EQ(items(), "2,pear,70,ripe|3,plum,0,~");
    // One DELETE, one INSERT and one UPDATE were written, so each count is 1.
    EXPECT_EQ(ev.updateend_counts, (std::vector<long>{1, 1, 1}));
    // The hidden row's status is reset by the save even though it never returned to the primary
    // buffer.
    EXPECT_EQ(ds->get_item_status(1, 0, Buffer::Filter), RowStatus::NotModified);
}

// Each mode against a change by another connection: to the column this save
// changes, to a column it does not touch, and to the row's stamp (the
// version column, when the definition names one).
TEST_P(DataStoreUpdate, WhereModes) {
    // The after_* fields give the update() result once another connection has made that change: 1
    // when the save still finds its row, -1 when it reports a row change.
    struct Case {
        WhereMode mode;
        const char* version;
        const char* update_sql;
        const char* delete_sql;
        int after_qty_change;
        int after_note_change;
        int after_stamp_change;
    } cases[] = {
        {WhereMode::Key, "", "UPDATE t_items SET qty = ? WHERE item_no = ?", "DELETE FROM t_items WHERE item_no = ?",
         1, 1, 1},
        {WhereMode::KeyAndUpdatable, "",
         "UPDATE t_items SET qty = ? WHERE item_no = ? AND item_name = ? AND qty = ? AND note IS NULL AND stamp IS NULL",
         "DELETE FROM t_items WHERE item_no = ? AND item_name = ? AND qty = ? AND note = ? AND stamp IS NULL", -1,
         -1, -1},
        {WhereMode::KeyAndModified, "", "UPDATE t_items SET qty = ? WHERE item_no = ? AND qty = ?",
         "DELETE FROM t_items WHERE item_no = ?", -1, 1, 1},
        {WhereMode::Key, "stamp", "UPDATE t_items SET qty = ? WHERE item_no = ? AND stamp IS NULL",
         "DELETE FROM t_items WHERE item_no = ? AND stamp IS NULL", 1, 1, -1},
        {WhereMode::KeyAndModified, "stamp", "UPDATE t_items SET qty = ? WHERE item_no = ? AND qty = ? AND stamp IS NULL",
         "DELETE FROM t_items WHERE item_no = ? AND stamp IS NULL", -1, 1, -1},
    };
    // The second connection commits changes that this DataStore did not retrieve.
    auto other = db().connect_another();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        restore_items();
        open("t_sql_items", 2);
        // Mode and version are set on the loaded definition before any change, so the statements
        // below use them.
        ds->definition()->update.where = c.mode;
        ds->definition()->update.version = c.version;
        // Row 2's note is 'ripe' and row 1's is null. This is why KeyAndUpdatable's DELETE has
        // "note = ?" while its UPDATE has "note IS NULL".
        EXPECT_EQ(ds->delete_row(2), 1);
        EXPECT_EQ(ds->set_item(1, "qty", Value(6)), 1);
        ASSERT_EQ(ds->update(), 1) << error_texts();
        EXPECT_EQ(ev.sql_texts(), (std::vector<std::string>{c.delete_sql, c.update_sql}));
        EXPECT_EQ(items(), "1,apple,6,~");

        const std::pair<const char*, int> changes[] = {
            {"UPDATE t_items SET qty = 99 WHERE item_no = 1", c.after_qty_change},
            {"UPDATE t_items SET note = 'other' WHERE item_no = 1", c.after_note_change},
            {"UPDATE t_items SET stamp = '2026-01-02 03:04:05' WHERE item_no = 1", c.after_stamp_change},
        };
        // Key ignores every outside change, and KeyAndUpdatable fails on any of them, stamp
        // included, since stamp is updatable. KeyAndModified fails only on qty, and naming stamp
        // as version adds a failure on the stamp change.
        for (const auto& [sql, expected] : changes) {
            SCOPED_TRACE(sql);
            restore_items();
            open("t_sql_items", 2);
            ds->definition()->update.where = c.mode;
            ds->definition()->update.version = c.version;
            EXPECT_EQ(ds->set_item(1, "qty", Value(6)), 1);
            EXPECT_GE(other->execute_immediate(sql), 0);
            ASSERT_EQ(other->sqlcode, 0) << other->sqlerrtext;
            // The outside change is committed after retrieve but before update, so the WHERE sees
            // it.
            EXPECT_EQ(ds->update(), expected) << error_texts();
        }
    }
}

// The outside change to item_name makes the UPDATE's "item_name = ?" match no row. The DELETE of
// row 2, already executed, must be rolled back with it.
TEST_P(DataStoreUpdate, RowChangedRollsBackTheWholeSave) {
    open("t_sql_items", 2);
    EXPECT_EQ(ds->delete_row(2), 1);
    EXPECT_EQ(ds->set_item(1, "name", Value("apricot")), 1);
    auto other = db().connect_another();
    EXPECT_GE(other->execute_immediate("UPDATE t_items SET item_name = 'zzz' WHERE item_no = 1"), 0);
    ASSERT_EQ(other->sqlcode, 0) << other->sqlerrtext;

    EXPECT_EQ(ds->update(), -1);
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_EQ(ev.errors[0].code, platform::db::kRowChangedCode);
    EXPECT_EQ(ev.errors[0].text, "Row changed between retrieve and update.");
    // The error carries the text of the last previewed statement, which is the failing UPDATE.
    EXPECT_EQ(ev.errors[0].sql, ev.previews.back().sql);
    EXPECT_EQ(ev.errors[0].buffer, Buffer::Primary);
    EXPECT_EQ(ev.errors[0].row, 1);
    // No updateend is raised when the save fails.
    EXPECT_TRUE(ev.updateend_counts.empty());
    EXPECT_FALSE(trans().in_transaction());
    // The DELETE before it was rolled back; nothing in the DataStore moved.
    EXPECT_EQ(items(), "1,zzz,5,~|2,pear,7,ripe");
    EXPECT_EQ(ds->deleted_count(), 1);
    EXPECT_EQ(ds->get_item_status(1, 0, Buffer::Primary), RowStatus::DataModified);
    // The original value, read with the last argument true, is still the retrieved 'apple', so the
    // save can be retried unchanged.
    EXPECT_EQ(ds->get_item(1, "name", Buffer::Primary, true), Value("apple"));

    // A row removed by someone else is a row change too.
    open("t_sql_items", 2);
    // The DELETE by key now matches nothing, and that is reported against the Delete buffer as a
    // row change.
    EXPECT_GE(other->execute_immediate("DELETE FROM t_items WHERE item_no = 2"), 0);
    EXPECT_EQ(ds->delete_row(2), 1);
    EXPECT_EQ(ds->update(), -1);
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_EQ(ev.errors[0].code, platform::db::kRowChangedCode);
    EXPECT_EQ(ev.errors[0].buffer, Buffer::Delete);
}

// Row 1's UPDATE succeeds and then the INSERT hits the existing key 2. Both are undone, and the
// same transaction must still serve the retry below.
TEST_P(DataStoreUpdate, FailingStatementRollsBackEarlierOnesAndTheConnectionStaysUsable) {
    open("t_sql_items", 2);
    EXPECT_EQ(ds->set_item(1, "name", Value("apricot")), 1);
    long r = ds->insert_row(0);
    EXPECT_EQ(ds->set_item(r, "item_no", Value(2)), 1);  // duplicate key
    EXPECT_EQ(ds->set_item(r, "name", Value("dup")), 1);

    EXPECT_EQ(ds->update(), -1);
    ASSERT_EQ(ev.errors.size(), 1u);
    // A real database error code, distinct from the row-changed code that the DataStore raises
    // itself.
    EXPECT_NE(ev.errors[0].code, 0);
    EXPECT_NE(ev.errors[0].code, platform::db::kRowChangedCode);
    EXPECT_FALSE(ev.errors[0].text.empty());
    EXPECT_EQ(ev.errors[0].sql.rfind("INSERT INTO t_items", 0), 0u) << ev.errors[0].sql;
    EXPECT_EQ(ev.errors[0].row, r);
    EXPECT_EQ(items(), kItems);
    // Both rows keep their unsaved statuses, so correcting the key and saving again writes both.
    EXPECT_EQ(ds->get_item_status(1, 0, Buffer::Primary), RowStatus::DataModified);
    EXPECT_EQ(ds->get_item_status(r, 0, Buffer::Primary), RowStatus::NewModified);

    EXPECT_EQ(ds->set_item(r, "item_no", Value(3)), 1);
    ev = hdtest::SqlEvents{};
    ASSERT_EQ(ds->update(), 1) << error_texts();
    // The retried save writes apricot and the new row with its initial qty 0.
    EXPECT_EQ(items(), "1,apricot,5,~|2,pear,7,ripe|3,dup,0,~");
}

TEST_P(DataStoreUpdate, UpdatestartRefusalWritesNothing) {
    open("t_sql_items", 2);
    EXPECT_EQ(ds->set_item(1, "name", Value("apricot")), 1);
    // A non-zero answer from updatestart refuses the save before any statement, error event or
    // updateend.
    ev.updatestart_answer = 1;
    EXPECT_EQ(ds->update(), -1);
    EXPECT_EQ(ev.updatestarts, 1);
    EXPECT_TRUE(ev.previews.empty());
    EXPECT_TRUE(ev.errors.empty());
    EXPECT_TRUE(ev.updateend_counts.empty());
    EXPECT_EQ(items(), kItems);
    EXPECT_EQ(ds->get_item_status(1, 0, Buffer::Primary), RowStatus::DataModified);
}

// updatestart runs outside the save's transaction, so its own statements
// (key allocation) commit even when the save then fails; the rows it changes
// are written by the same save.
TEST_P(DataStoreUpdate, UpdatestartChangesDecideTheRowsWritten) {
    open("t_sql_items", 2);
    long r = ds->insert_row(0);
    EXPECT_EQ(ds->set_item(r, "name", Value("plum")), 1);
    // A fixed value written through updatestart and read back below to check it survives storage.
    const DateTime stamp{{2006, 8, 23}, {14, 5, 9, 0}};
    bool in_transaction_at_start = true;
    // Records whether a transaction is open, makes a committed counter increment, and sets row r's
    // key and row 1's stamp. Changes made here are included in the same save.
    ev.on_updatestart = [&] {
        in_transaction_at_start = trans().in_transaction();
        EXPECT_GE(trans().execute("UPDATE t_counter SET n = n + 1"), 0);
        EXPECT_EQ(ds->set_item(r, "item_no", Value(30)), 1);
        EXPECT_EQ(ds->set_item(1, "stamp", Value(stamp)), 1);
    };
    bool in_transaction_at_preview = false;
    // Returning 0 lets each statement run; the hook records that a transaction is open by then.
    ev.preview_answer = [&](size_t, const hdtest::SqlEvents::Preview&) {
        in_transaction_at_preview = trans().in_transaction();
        return 0L;
    };
    ASSERT_EQ(ds->update(), 1) << error_texts();
    EXPECT_FALSE(in_transaction_at_start);
    EXPECT_TRUE(in_transaction_at_preview);
    EXPECT_FALSE(trans().in_transaction());
    // Row 1 precedes row r in the primary buffer, so its UPDATE is written first. The WHERE
    // includes stamp because stamp is the changed column.
    EXPECT_EQ(ev.sql_texts(), (std::vector<std::string>{
                                  "UPDATE t_items SET stamp = ? WHERE item_no = ? AND stamp IS NULL",
                                  "INSERT INTO t_items (item_no, item_name, qty) VALUES (?, ?, ?)"}));
    EXPECT_EQ(items(), "1,apple,5,~|2,pear,7,ripe|30,plum,0,~");
    std::vector<Value> got;
    // Reading stamp back as DateTime checks that the value written through the UPDATE compares
    // equal after storage.
    EXPECT_GE(trans().select_into("SELECT stamp FROM t_items WHERE item_no = 1", {}, got,
                                  std::vector<Want>{Want::DateTime}),
              0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Value(stamp));

    // The allocation survives a save that fails.
    open("t_sql_items", 3);
    ev.on_updatestart = [&] { EXPECT_EQ(trans().execute("UPDATE t_counter SET n = n + 1"), 0); };
    EXPECT_EQ(ds->set_item(3, "item_no", Value(1)), 1);  // duplicate key
    EXPECT_EQ(ds->update(), -1);
    // 2 = one increment from each save, the second kept although its save returned -1.
    EXPECT_EQ(dump("SELECT n FROM t_counter", 1), "2");
}

TEST_P(DataStoreUpdate, SqlpreviewSkipsOrStops) {
    // 2 skips the DELETE; the UPDATE is written.
    open("t_sql_items", 2);
    EXPECT_EQ(ds->delete_row(2), 1);
    EXPECT_EQ(ds->set_item(1, "qty", Value(6)), 1);
    // n is the preview's position in the save: answer 2 at position 0 skips the DELETE, and 0 lets
    // the UPDATE run.
    ev.preview_answer = [](size_t n, const hdtest::SqlEvents::Preview&) { return n == 0 ? 2L : 0L; };
    ASSERT_EQ(ds->update(), 1) << error_texts();
    EXPECT_EQ(items(), "1,apple,6,~|2,pear,7,ripe");
    // Only the written UPDATE is counted; the skipped DELETE appears in no count.
    EXPECT_EQ(ev.updateend_counts, (std::vector<long>{0, 1, 0}));

    // 1 on the UPDATE fails the save and undoes the DELETE before it.
    restore_items();
    open("t_sql_items", 2);
    EXPECT_EQ(ds->delete_row(2), 1);
    EXPECT_EQ(ds->set_item(1, "qty", Value(6)), 1);
    // Answer 1 at position 1 stops the save with -1 and raises no error event. The DELETE already
    // written is rolled back, and the DataStore still holds the deleted row.
    ev.preview_answer = [](size_t n, const hdtest::SqlEvents::Preview&) { return n == 1 ? 1L : 0L; };
    EXPECT_EQ(ds->update(), -1);
    EXPECT_EQ(ev.previews.size(), 2u);
    EXPECT_TRUE(ev.errors.empty());
    EXPECT_FALSE(trans().in_transaction());
    EXPECT_EQ(items(), kItems);
    EXPECT_EQ(ds->deleted_count(), 1);
}

TEST_P(DataStoreUpdate, KeepsStatusesWithoutResetFlags) {
    open("t_sql_items", 2);
    EXPECT_EQ(ds->set_item(1, "qty", Value(6)), 1);
    // The second argument false keeps statuses and originals after a successful write.
    ASSERT_EQ(ds->update(true, false), 1) << error_texts();
    EXPECT_EQ(items(), "1,apple,6,~|2,pear,7,ripe");
    EXPECT_EQ(ds->get_item_status(1, 0, Buffer::Primary), RowStatus::DataModified);
    // The original is still 5, so a following save would write qty again with WHERE qty = 5.
    EXPECT_EQ(ds->get_item(1, "qty", Buffer::Primary, true), Value(5));
    EXPECT_EQ(ev.updateend_counts, (std::vector<long>{0, 1, 0}));
}

TEST_P(DataStoreUpdate, CompositeKeysAndDatabaseNames) {
    db().exec("INSERT INTO t_parts VALUES (1, 10, 'A1', 'n1')");
    db().exec("INSERT INTO t_parts VALUES (1, 10, 'A2', NULL)");
    db().exec("INSERT INTO t_parts VALUES (2, 10, 'A1', NULL)");
    open("t_sql_parts", 3);
    // Row 1 is (1,10,A1,n1). Its UPDATE uses the original key with SERIAL_NO 'A1' and checks NOTES
    // = 'n1' because notes was changed.
    EXPECT_EQ(ds->set_item(1, "serial_no", Value("B1")), 1);
    EXPECT_EQ(ds->set_item(1, "notes", Value("n2")), 1);
    // Row 2 is (1,10,A2,NULL) and is unchanged, so its DELETE matches by the three key columns
    // only.
    EXPECT_EQ(ds->delete_row(2), 1);
    long r = ds->insert_row(0);
    EXPECT_EQ(ds->set_item(r, "cust_no", Value(2)), 1);
    EXPECT_EQ(ds->set_item(r, "prod_no", Value(20)), 1);
    EXPECT_EQ(ds->set_item(r, "serial_no", Value("C1")), 1);
    ASSERT_EQ(ds->update(), 1) << error_texts();
    // Statements use the database column names from the definition, in the order Delete buffer,
    // then updates and inserts of the primary buffer.
    EXPECT_EQ(ev.sql_texts(),
              (std::vector<std::string>{
                  "DELETE FROM t_parts WHERE CUST_NO = ? AND PRODUCT_NO = ? AND SERIAL_NO = ?",
                  "UPDATE t_parts SET SERIAL_NO = ?, NOTES = ? WHERE CUST_NO = ? AND PRODUCT_NO = ? AND "
                  "SERIAL_NO = ? AND NOTES = ?",
                  "INSERT INTO t_parts (CUST_NO, PRODUCT_NO, SERIAL_NO) VALUES (?, ?, ?)"}));
    EXPECT_EQ(parts(), "1,10,B1,n2|2,10,A1,~|2,20,C1,~");

    // With key changes written as delete and insert.
    open("t_sql_parts", 3);
    // With key_in_place false, changing serial_no from B1 to B2 is written as a DELETE of the old
    // key. It is followed by an INSERT of every non-null column, NOTES included.
    ds->definition()->update.key_in_place = false;
    EXPECT_EQ(ds->set_item(1, "serial_no", Value("B2")), 1);
    ASSERT_EQ(ds->update(), 1) << error_texts();
    EXPECT_EQ(ev.sql_texts(),
              (std::vector<std::string>{
                  "DELETE FROM t_parts WHERE CUST_NO = ? AND PRODUCT_NO = ? AND SERIAL_NO = ?",
                  "INSERT INTO t_parts (CUST_NO, PRODUCT_NO, SERIAL_NO, NOTES) VALUES (?, ?, ?, ?)"}));
    EXPECT_EQ(parts(), "1,10,B2,n2|2,10,A1,~|2,20,C1,~");
}

TEST_P(DataStoreUpdate, RefusesWhatCannotBeSaved) {
    // No update table: not a database error, no event at all.
    {
        // t_sql_events has no update table, so update() fails before updatestart and raises no
        // error event.
        DataStore ro;
        hdtest::SqlEvents ro_ev;
        ASSERT_TRUE(ro.set_dataobject("t_sql_events"));
        EXPECT_EQ(ro.set_trans_object(&trans()), 1);
        ro.set_events(&ro_ev);
        EXPECT_EQ(ro.update(), -1);
        EXPECT_EQ(ro_ev.updatestarts, 0);
        EXPECT_TRUE(ro_ev.errors.empty());
    }

    // No key columns: an UPDATE could not find its row.
    open("t_sql_items", 2);
    // With every key flag cleared, the save stops with an error naming the missing key before any
    // preview.
    for (auto& c : ds->definition()->columns) c.key = false;
    EXPECT_EQ(ds->set_item(1, "qty", Value(6)), 1);
    EXPECT_EQ(ds->update(), -1);
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_NE(ev.errors[0].text.find("key"), std::string::npos) << ev.errors[0].text;
    EXPECT_TRUE(ev.previews.empty());
    EXPECT_EQ(items(), kItems);

    // Unconnected and missing transactions.
    platform::db::Transaction unconnected;
    DataStore alone;
    ASSERT_TRUE(alone.set_dataobject("t_sql_items"));
    hdtest::SqlEvents alone_ev;
    alone.set_events(&alone_ev);
    // alone has no transaction at all. Its first update() fails, and so does its second, after it
    // is given one that was never connected.
    EXPECT_GE(alone.insert_row(0), 1);
    EXPECT_EQ(alone.set_item(1, "item_no", Value(5)), 1);
    EXPECT_EQ(alone.update(), -1);
    ASSERT_EQ(alone.set_trans_object(&unconnected), 1);
    EXPECT_EQ(alone.update(), -1);
    // Both failures raise an error event; the second carries code -1 and a fixed text, and
    // updatestart never runs.
    ASSERT_EQ(alone_ev.errors.size(), 2u);
    EXPECT_EQ(alone_ev.errors[1].code, -1);
    EXPECT_EQ(alone_ev.errors[1].text, "Transaction not connected.");
    EXPECT_EQ(alone_ev.updatestarts, 0);
}

// Another connection changes qty to 42 while this DataStore holds an unsaved note change.
TEST_P(DataStoreUpdate, ReselectRowReadsTheStoredValues) {
    open("t_sql_items", 2);
    auto other = db().connect_another();
    EXPECT_GE(other->execute_immediate("UPDATE t_items SET qty = 42 WHERE item_no = 2"), 0);
    ASSERT_EQ(other->sqlcode, 0) << other->sqlerrtext;
    EXPECT_EQ(ds->set_item(2, "note", Value("local")), 1);
    // reselect_row replaces both current and original values with the stored row, so the local
    // note is lost. The row returns to NotModified, and other rows keep their values.
    EXPECT_EQ(ds->reselect_row(2), 1) << error_texts();
    EXPECT_EQ(ds->get_item(2, "qty"), Value(42));
    EXPECT_EQ(ds->get_item(2, "note"), Value("ripe"));
    EXPECT_EQ(ds->get_item(2, "qty", Buffer::Primary, true), Value(42));
    EXPECT_EQ(ds->get_item_status(2, 0, Buffer::Primary), RowStatus::NotModified);
    EXPECT_EQ(ds->get_item(1, "qty"), Value(5));

    long r = ds->insert_row(0);
    // reselect_row returns -1 for a row never stored, for a row deleted by another connection, and
    // for a row number beyond the buffer.
    EXPECT_EQ(ds->reselect_row(r), -1);  // never stored
    EXPECT_GE(other->execute_immediate("DELETE FROM t_items WHERE item_no = 1"), 0);
    EXPECT_EQ(ds->reselect_row(1), -1);  // gone
    EXPECT_EQ(ds->reselect_row(99), -1);
}

// Spelled out: the shared macro's ValuesIn over const char* does not convert
// to a std::string parameter.
INSTANTIATE_TEST_SUITE_P(Databases, DataStoreUpdate,
                         ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto& each) { return each.param; });

}  // namespace
