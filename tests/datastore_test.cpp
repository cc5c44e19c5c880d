// DataStore rows, items, statuses, children and expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "test_db.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Kind;
using platform::Time;
using platform::Value;
using platform::dw::Buffer;
using platform::dw::DataStore;
using platform::dw::DataStoreEvents;
using platform::dw::RowStatus;

// Column numbers of t_ds_items.
constexpr int kId = 1, kLabel = 2, kAmount = 3, kCode = 4, kOpened = 5, kStamp = 6, kAtTime = 7,
              kPrice = 8;

std::string item_text(const DataStore& ds, long row, int col, Buffer b = Buffer::Primary,
                      bool original = false) {
    auto v = ds.get_item(row, col, b, original);
    return v ? v->to_text() : "<none>";
}

// ---- names --------------------------------------------------------------------

TEST(DataStoreNames, BufferAndStatusNames) {
    using platform::dw::parse_buffer;
    using platform::dw::parse_status;
    // Buffer names ignore case and take at most one trailing !. A doubled ! or the empty text
    // answers nullopt.
    EXPECT_EQ(parse_buffer("Primary!"), Buffer::Primary);
    EXPECT_EQ(parse_buffer("FILTER"), Buffer::Filter);
    EXPECT_EQ(parse_buffer("delete!"), Buffer::Delete);
    EXPECT_EQ(parse_buffer("primary!!"), std::nullopt);
    EXPECT_EQ(parse_buffer(""), std::nullopt);
    // Status names follow the same rule, and Modified! on its own is not one of the four statuses.
    EXPECT_EQ(parse_status("NotModified!"), RowStatus::NotModified);
    EXPECT_EQ(parse_status("datamodified"), RowStatus::DataModified);
    EXPECT_EQ(parse_status("NEW!"), RowStatus::New);
    EXPECT_EQ(parse_status("NewModified"), RowStatus::NewModified);
    EXPECT_EQ(parse_status("Modified!"), std::nullopt);
    // status_name writes each status with a trailing !, and parsing that name gives the same
    // status back.
    for (auto s : {RowStatus::NotModified, RowStatus::DataModified, RowStatus::New,
                   RowStatus::NewModified})
        EXPECT_EQ(parse_status(platform::dw::status_name(s)), s);
    EXPECT_EQ(platform::dw::status_name(RowStatus::NewModified), "NewModified!");
}

// ---- binding --------------------------------------------------------------------

TEST(DataStoreBinding, UnknownNameLeavesNoDefinition) {
    // A failed set_dataobject also drops the definition bound before it. The DataStore then
    // answers as unbound: no rows, no columns, no insert and an empty describe.
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_rows"));
    EXPECT_FALSE(ds.set_dataobject("t_ds_no_such_object"));
    EXPECT_FALSE(ds.has_definition());
    EXPECT_EQ(ds.row_count(), 0);
    EXPECT_EQ(ds.column_count(), 0);
    EXPECT_EQ(ds.insert_row(0), -1);
    EXPECT_EQ(ds.describe("datawindow.units"), "");
}

TEST(DataStoreBinding, StoredRowsExistWithoutRetrieval) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("T_DS_ROWS"));  // names are case-insensitive
    // The definition carries five stored rows, which arrive NotModified with row 1 current. Row
    // 2's third column is null, and the fourth column is typed as a Date.
    EXPECT_EQ(ds.row_count(), 5);
    EXPECT_EQ(ds.get_row(), 1);
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), RowStatus::NotModified);
    EXPECT_EQ(ds.modified_count(), 0);
    EXPECT_EQ(item_text(ds, 2, 2), "Alice");
    EXPECT_TRUE(ds.get_item(2, 3)->is_null());
    EXPECT_EQ(ds.get_item(1, 4)->kind(), Kind::Date);
}

TEST(DataStoreBinding, RebindingForgetsRowsChildrenAndChanges) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_rows"));
    ASSERT_EQ(ds.set_item(1, "name", Value("changed")), 1);
    ASSERT_EQ(ds.delete_row(2), 1);
    ASSERT_EQ(ds.set_sort("id D"), 1);
    ASSERT_EQ(ds.set_filter("id > 2"), 1);
    ASSERT_EQ(ds.filter(), 1);

    // Binding the same name again rebuilds from the definition. The stored first name, bob, is
    // back, and the sort and filter set earlier are gone from it.
    ASSERT_TRUE(ds.set_dataobject("t_ds_rows"));
    EXPECT_EQ(ds.row_count(), 5);
    EXPECT_EQ(ds.filtered_count(), 0);
    EXPECT_EQ(ds.deleted_count(), 0);
    EXPECT_EQ(ds.modified_count(), 0);
    EXPECT_EQ(item_text(ds, 1, 2), "bob");
    EXPECT_EQ(ds.definition()->sort, "");
    EXPECT_EQ(ds.definition()->filter, "");

    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    DataStore* child = ds.get_child("code");
    ASSERT_NE(child, nullptr);
    // With a child already created, rebinding t_ds_items leaves no rows and no current row.
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    EXPECT_EQ(ds.row_count(), 0);
    EXPECT_EQ(ds.get_row(), 0);
}

TEST(DataStoreBinding, CreateFromSyntax) {
    DataStore ds;
    // A one-column definition with a single stored row, 7. create answers the empty text on
    // success.
    EXPECT_EQ(ds.create("[[column]]\nname = \"a\"\ntype = \"long\"\n[data]\nrows = [[7]]\n"), "");
    EXPECT_TRUE(ds.has_definition());
    EXPECT_EQ(ds.row_count(), 1);
    EXPECT_EQ(item_text(ds, 1, 1), "7");

    // The broken text yields a message that names a line, and the DataStore keeps the earlier
    // one-row definition.
    const std::string error = ds.create("[[column]\nname = ");
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find("line"), std::string::npos) << error;
    EXPECT_EQ(ds.row_count(), 1) << "a failed Create keeps the previous definition";
}

TEST(DataStoreBinding, SetTransObject) {
    DataStore ds;
    platform::db::Transaction unconnected;
    // A null pointer is refused with -1. An unconnected transaction is accepted and handed back by
    // transaction().
    EXPECT_EQ(ds.set_trans_object(nullptr), -1);
    EXPECT_EQ(ds.set_trans_object(&unconnected), 1);
    EXPECT_EQ(ds.transaction(), &unconnected);
}

// ---- the status machine ----------------------------------------------------

enum class Start { Retrieved, Changed, Inserted, InsertedChanged };
// Each operation is one call, made by apply on row 1 or on its amount column.
enum class Op {
    SetItem,
    RowNotModified,
    RowNew,
    RowDataModified,
    RowNewModified,
    ColDataModified,
    ColNotModified,
    ResetUpdate,
};

// The statuses expected after the operation: of the row, of the amount column it works on, and of
// the label column that the Changed starts alter.
struct StatusCase {
    Start start;
    Op op;
    RowStatus row;        // row status afterwards
    RowStatus amount;     // status of the operated column (amount)
    RowStatus label;      // status of the column changed by Start::*Changed
};

// Brings row 1 of a t_ds_items DataStore into a start state. The row is
// made NotModified first, as a retrieve would leave it.
void prepare(DataStore& ds, Start s) {
    // Inserted is therefore a New row with no changed column. InsertedChanged is a NewModified row
    // whose label is DataModified.
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    ASSERT_EQ(ds.insert_row(0), 1);
    if (s == Start::Retrieved || s == Start::Changed) {
        ASSERT_EQ(ds.set_item_status(1, 0, Buffer::Primary, RowStatus::NotModified), 1);
    }
    if (s == Start::Changed || s == Start::InsertedChanged) {
        ASSERT_EQ(ds.set_item(1, kLabel, Value("changed")), 1);
    }
}

void apply(DataStore& ds, Op op) {
    const auto P = Buffer::Primary;
    // Every status call here is expected to succeed with 1. The failing calls are tested in
    // BadStatusCalls.
    switch (op) {
    case Op::SetItem: ASSERT_EQ(ds.set_item(1, kAmount, Value(5)), 1); break;
    case Op::RowNotModified: ASSERT_EQ(ds.set_item_status(1, 0, P, RowStatus::NotModified), 1); break;
    case Op::RowNew: ASSERT_EQ(ds.set_item_status(1, 0, P, RowStatus::New), 1); break;
    case Op::RowDataModified: ASSERT_EQ(ds.set_item_status(1, 0, P, RowStatus::DataModified), 1); break;
    case Op::RowNewModified: ASSERT_EQ(ds.set_item_status(1, 0, P, RowStatus::NewModified), 1); break;
    case Op::ColDataModified: ASSERT_EQ(ds.set_item_status(1, kAmount, P, RowStatus::DataModified), 1); break;
    case Op::ColNotModified: ASSERT_EQ(ds.set_item_status(1, kAmount, P, RowStatus::NotModified), 1); break;
    case Op::ResetUpdate: ASSERT_EQ(ds.reset_update(), 1); break;
    }
}

TEST(DataStoreStatus, StatusMachine) {
    using S = Start;
    const auto NM = RowStatus::NotModified, DM = RowStatus::DataModified, N = RowStatus::New,
               NW = RowStatus::NewModified;
    // Traced for the Changed start: RowNewModified makes the row NewModified yet leaves label
    // DataModified, whereas RowNew clears every column to NotModified. ColNotModified keeps the
    // row DataModified, because label is still changed. ResetUpdate on a plain Inserted row leaves
    // it New.
    const StatusCase cases[] = {
        // SetItem
        {S::Retrieved, Op::SetItem, DM, DM, NM},
        {S::Changed, Op::SetItem, DM, DM, DM},
        {S::Inserted, Op::SetItem, NW, DM, NM},
        {S::InsertedChanged, Op::SetItem, NW, DM, DM},
        // SetItemStatus(row, 0, NotModified): everything clean
        {S::Changed, Op::RowNotModified, NM, NM, NM},
        {S::Inserted, Op::RowNotModified, NM, NM, NM},
        {S::InsertedChanged, Op::RowNotModified, NM, NM, NM},
        // SetItemStatus(row, 0, New): new and unchanged
        {S::Retrieved, Op::RowNew, N, NM, NM},
        {S::Changed, Op::RowNew, N, NM, NM},
        {S::InsertedChanged, Op::RowNew, N, NM, NM},
        // SetItemStatus(row, 0, DataModified / NewModified)
        {S::Retrieved, Op::RowDataModified, DM, NM, NM},
        {S::Inserted, Op::RowDataModified, NW, NM, NM},
        {S::Retrieved, Op::RowNewModified, NW, NM, NM},
        {S::Changed, Op::RowNewModified, NW, NM, DM},
        // Column statuses
        {S::Retrieved, Op::ColDataModified, DM, DM, NM},
        {S::Inserted, Op::ColDataModified, NW, DM, NM},
        {S::Changed, Op::ColNotModified, DM, NM, DM},
        {S::InsertedChanged, Op::ColNotModified, NW, NM, DM},
        // ResetUpdate: an untouched new row stays new
        {S::Changed, Op::ResetUpdate, NM, NM, NM},
        {S::InsertedChanged, Op::ResetUpdate, NM, NM, NM},
        {S::Inserted, Op::ResetUpdate, N, NM, NM},
    };
    // Each case gets a fresh DataStore, so no state carries over between cases. The trace names
    // the start and the operation by their enum numbers.
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << int(c.start) << " op " << int(c.op));
        DataStore ds;
        prepare(ds, c.start);
        apply(ds, c.op);
        EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), c.row);
        EXPECT_EQ(ds.get_item_status(1, kAmount, Buffer::Primary), c.amount);
        EXPECT_EQ(ds.get_item_status(1, kLabel, Buffer::Primary), c.label);
    }
}

TEST(DataStoreStatus, ClearingTheOnlyChangedColumnCleansTheRow) {
    DataStore ds;
    prepare(ds, Start::Retrieved);
    // amount is the only changed column here. Clearing its status leaves nothing changed, so the
    // row returns to NotModified, unlike the Changed case in the table, where label keeps the row
    // DataModified.
    ASSERT_EQ(ds.set_item(1, kAmount, Value(5)), 1);
    ASSERT_EQ(ds.set_item_status(1, kAmount, Buffer::Primary, RowStatus::NotModified), 1);
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), RowStatus::NotModified);
    EXPECT_EQ(ds.modified_count(), 0);
}

TEST(DataStoreStatus, NotModifiedThenNewIdiom) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    ASSERT_EQ(ds.insert_row(0), 1);
    ASSERT_EQ(ds.set_item(1, kId, Value(42)), 1);  // the key, set before the idiom
    ASSERT_EQ(ds.set_item_status(1, 0, Buffer::Primary, RowStatus::NotModified), 1);
    EXPECT_EQ(item_text(ds, 1, kId, Buffer::Primary, true), "42") << "originals := current";
    ASSERT_EQ(ds.set_item_status(1, 0, Buffer::Primary, RowStatus::New), 1);
    EXPECT_EQ(ds.modified_count(), 0) << "not written while unchanged";

    // The first change turns the row NewModified and marks only label. The key keeps both its
    // value and its NotModified status, and the row now counts once.
    ASSERT_EQ(ds.set_item(1, kLabel, Value("first change")), 1);
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), RowStatus::NewModified);
    EXPECT_EQ(ds.get_item_status(1, kLabel, Buffer::Primary), RowStatus::DataModified);
    EXPECT_EQ(ds.get_item_status(1, kId, Buffer::Primary), RowStatus::NotModified);
    EXPECT_EQ(item_text(ds, 1, kId), "42") << "the key stays for the INSERT";
    EXPECT_EQ(ds.modified_count(), 1);
}

TEST(DataStoreStatus, BadStatusCalls) {
    DataStore ds;
    prepare(ds, Start::Retrieved);
    const auto P = Buffer::Primary;
    // Only whole rows can be New or NewModified, so column calls with those statuses fail. Row 2
    // does not exist, columns 99 and -1 are out of range, and the delete buffer holds no row.
    EXPECT_EQ(ds.set_item_status(1, kAmount, P, RowStatus::New), -1);
    EXPECT_EQ(ds.set_item_status(1, kAmount, P, RowStatus::NewModified), -1);
    EXPECT_EQ(ds.set_item_status(2, 0, P, RowStatus::New), -1);
    EXPECT_EQ(ds.set_item_status(1, 99, P, RowStatus::NotModified), -1);
    EXPECT_EQ(ds.set_item_status(1, -1, P, RowStatus::NotModified), -1);
    EXPECT_EQ(ds.set_item_status(1, 0, Buffer::Delete, RowStatus::New), -1);
    // Row 0 and column 9 have no status, since t_ds_items has eight columns.
    EXPECT_EQ(ds.get_item_status(0, 0, P), std::nullopt);
    EXPECT_EQ(ds.get_item_status(1, 9, P), std::nullopt);
    EXPECT_EQ(ds.get_item_status(1, 0, P), RowStatus::NotModified) << "nothing changed";
}

// ---- initial values and conversions ----------------------------------------

TEST(DataStoreItems, InsertRowAppliesInitialValues) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    // today is taken before the insert, and the stamp check compares only the stamp's date with
    // it.
    const Date today = platform::today_local();
    ASSERT_EQ(ds.insert_row(0), 1);
    EXPECT_EQ(ds.get_item(1, kId), Value(0));
    EXPECT_EQ(ds.get_item(1, kLabel), Value("L"));
    EXPECT_EQ(ds.get_item(1, kAmount), Value(-1));
    EXPECT_EQ(ds.get_item(1, kCode), Value(0)) << "\"00\" on a long column";
    EXPECT_EQ(ds.get_item(1, kOpened), Value(today));
    auto stamp = ds.get_item(1, kStamp);
    ASSERT_EQ(stamp->kind(), Kind::DateTime) << "today on a datetime column is now";
    EXPECT_EQ(stamp->datetime().date, today);
    // at_time and price have no initial value, so they start null.
    EXPECT_TRUE(ds.get_item(1, kAtTime)->is_null());
    EXPECT_TRUE(ds.get_item(1, kPrice)->is_null());
    for (int c = 1; c <= ds.column_count(); ++c)
        EXPECT_EQ(ds.get_item_status(1, c, Buffer::Primary), RowStatus::NotModified) << c;
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), RowStatus::New);
    EXPECT_EQ(ds.modified_count(), 0) << "initial values are not changes";
}

// Without an initial value a new row's column is null; an empty initial
// value on a text column is the empty text, and it survives a round trip of
// the definition text.
TEST(DataStoreItems, AnEmptyInitialValueIsTheEmptyTextOnTextColumns) {
    const std::string text =
        "[[column]]\nname = \"given\"\ntype = \"char(20)\"\ninitial = \"\"\n"
        "[[column]]\nname = \"long_text\"\ntype = \"string\"\ninitial = \"\"\n"
        "[[column]]\nname = \"absent\"\ntype = \"char(20)\"\n"
        "[[column]]\nname = \"number\"\ntype = \"long\"\ninitial = \"\"\n";
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "written again" : "as parsed");
        DataStore ds;
        ASSERT_EQ(ds.create(text), "");
        // rewritten re-creates the DataStore from write_definition's output for the parsed
        // definition.
        if (rewritten) {
            ASSERT_EQ(ds.create(platform::dw::write_definition(*ds.definition())), "");
        }
        ASSERT_EQ(ds.insert_row(0), 1);
        EXPECT_EQ(ds.get_item(1, "given"), Value(""));
        EXPECT_EQ(ds.get_item(1, "long_text"), Value(""));
        EXPECT_TRUE(ds.get_item(1, "absent")->is_null());
        // On a long column the empty initial value gives null, unlike on the text columns.
        EXPECT_TRUE(ds.get_item(1, "number")->is_null());
    }
}

// One SetItem attempt: the column, the input and whether it is accepted. out is ignored for
// refused inputs.
struct ConversionCase {
    int col;
    Value in;
    bool ok;
    Value out;  // expected stored value when ok
};

TEST(DataStoreItems, SetItemConvertsToTheColumnType) {
    const Date d{2006, 8, 23};
    const DateTime dt{d, Time{14, 5, 9, 0}};
    // Texts are trimmed and converted to the column type, so " 7 " becomes 7 on amount. The empty
    // text is null on a number column but stays empty on label. A date-time put on opened keeps
    // only its date, and a date put on stamp gets midnight.
    const ConversionCase cases[] = {
        {kAmount, Value("12.5"), true, Value(12.5)},
        {kAmount, Value(" 7 "), true, Value(7)},
        {kAmount, Value(""), true, Value()},
        {kAmount, Value("abc"), false, {}},
        {kAmount, Value(d), false, {}},
        {kId, Value("42"), true, Value(42)},
        {kLabel, Value(12), true, Value("12")},
        {kLabel, Value(0.5), true, Value("0.5")},
        {kLabel, Value(""), true, Value("")},
        {kLabel, Value(d), true, Value("2006-08-23")},
        {kOpened, Value("2006-08-23"), true, Value(d)},
        {kOpened, Value("23/08/2006"), true, Value(d)},
        {kOpened, Value("August 23, 2006"), true, Value(d)},
        {kOpened, Value(dt), true, Value(d)},
        {kOpened, Value("2006-02-30"), false, {}},
        {kOpened, Value(3), false, {}},
        {kStamp, Value(d), true, Value(DateTime{d, Time{}})},
        {kStamp, Value("2006-08-23 14:05:09"), true, Value(dt)},
        {kStamp, Value("August 23, 2006 14:05:09"), true, Value(dt)},
        {kStamp, Value("not a date"), false, {}},
        {kAtTime, Value("14:05:09"), true, Value(Time{14, 5, 9, 0})},
        {kAtTime, Value("25:00"), false, {}},
        {kPrice, Value("3.25"), true, Value(3.25)},
        {kId, Value(), true, Value()},
    };
    // Each case starts from a fresh NotModified row. An accepted input therefore shows as
    // DataModified, and a refused one leaves the value and the row status as they were.
    for (const ConversionCase& c : cases) {
        // Refused inputs include an impossible February date and a plain number on the date
        // column, an hour of 25 on the time column, and a date on amount.
        SCOPED_TRACE(testing::Message() << "column " << c.col << " value '" << c.in.to_text() << "'");
        DataStore ds;
        prepare(ds, Start::Retrieved);
        const auto before = ds.get_item(1, c.col);
        EXPECT_EQ(ds.set_item(1, c.col, c.in), c.ok ? 1 : -1);
        if (c.ok) {
            EXPECT_EQ(ds.get_item(1, c.col), c.out);
            EXPECT_EQ(ds.get_item_status(1, c.col, Buffer::Primary), RowStatus::DataModified);
        } else {
            EXPECT_EQ(ds.get_item(1, c.col), before) << "a failed SetItem changes nothing";
            EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), RowStatus::NotModified);
        }
    }
}

TEST(DataStoreItems, AccessByNameNumberBufferAndOriginal) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_rows"));
    // Column names ignore case. An unknown name is column 0, and a number outside 1 to 5 has the
    // empty name.
    EXPECT_EQ(ds.column_number("NAME"), 2);
    EXPECT_EQ(ds.column_number("nope"), 0);
    EXPECT_EQ(ds.column_name(3), "score");
    EXPECT_EQ(ds.column_name(0), "");
    EXPECT_EQ(ds.column_name(6), "");

    ASSERT_EQ(ds.set_item(1, "Name", Value("robert")), 1);
    EXPECT_EQ(ds.get_item(1, "name"), Value("robert"));
    // Setting an item changes only its current value, so the original still reads bob.
    EXPECT_EQ(ds.get_item(1, "name", Buffer::Primary, true), Value("bob"));
    EXPECT_EQ(ds.set_item(1, "nope", Value("x")), -1);

    // Out of range answers nothing.
    EXPECT_EQ(ds.get_item(0, 1), std::nullopt);
    EXPECT_EQ(ds.get_item(6, 1), std::nullopt);
    EXPECT_EQ(ds.get_item(1, 0), std::nullopt);
    EXPECT_EQ(ds.get_item(1, 6), std::nullopt);
    EXPECT_EQ(ds.get_item(1, "nope"), std::nullopt);
    EXPECT_EQ(ds.set_item(6, 1, Value(1)), -1);

    // A deleted row keeps its values, originals and statuses.
    ASSERT_EQ(ds.delete_row(1), 1);
    EXPECT_EQ(ds.get_item(1, "name", Buffer::Delete), Value("robert"));
    EXPECT_EQ(ds.get_item(1, "name", Buffer::Delete, true), Value("bob"));
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Delete), RowStatus::DataModified);
    EXPECT_EQ(ds.get_item_status(1, 2, Buffer::Delete), RowStatus::DataModified);
    // The delete buffer also accepts set_item, with the row addressed by its position in that
    // buffer.
    EXPECT_EQ(ds.set_item(1, "score", Value(1), Buffer::Delete), 1);
}

// ---- rows -----------------------------------------------------------------------

std::vector<long> ids(const DataStore& ds, Buffer b = Buffer::Primary) {
    // Reads column 1 of each row in the chosen buffer, using that buffer's own count. -1 stands
    // for a missing or null value.
    std::vector<long> out;
    const long n = b == Buffer::Primary ? ds.row_count()
                   : b == Buffer::Filter ? ds.filtered_count() : ds.deleted_count();
    for (long r = 1; r <= n; ++r) {
        auto v = ds.get_item(r, 1, b);
        out.push_back(v && !v->is_null() ? static_cast<long>(v->num()) : -1);
    }
    return out;
}

TEST(DataStoreRows, InsertDeleteAndCurrentRow) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    EXPECT_EQ(ds.get_row(), 0);
    EXPECT_EQ(ds.set_row(1), -1);
    // insert_row(n) inserts before row n, so n must name an existing row. 0 appends, and the
    // answer is the new row's number.
    EXPECT_EQ(ds.insert_row(1), -1) << "before a row that does not exist";
    EXPECT_EQ(ds.insert_row(-1), -1);
    ASSERT_EQ(ds.insert_row(0), 1);
    EXPECT_EQ(ds.get_row(), 1) << "a first row becomes current";
    ASSERT_EQ(ds.set_item(1, kId, Value(10)), 1);
    ASSERT_EQ(ds.insert_row(0), 2);
    ASSERT_EQ(ds.set_item(2, kId, Value(30)), 1);
    // Inserting before row 2 pushes 30 to row 3, which gives the order 10, 20, 30.
    ASSERT_EQ(ds.insert_row(2), 2);
    ASSERT_EQ(ds.set_item(2, kId, Value(20)), 1);
    EXPECT_EQ(ids(ds), (std::vector<long>{10, 20, 30}));
    EXPECT_EQ(ds.get_row(), 1) << "inserting does not move the current row";

    ASSERT_EQ(ds.set_row(3), 1);
    EXPECT_EQ(ds.set_row(4), -1);
    EXPECT_EQ(ds.get_row(), 3);
    ASSERT_EQ(ds.delete_row(3), 1);
    EXPECT_EQ(ds.get_row(), 2) << "the current row stays on an existing row";
    // A second delete of row 3 fails because only two rows remain.
    EXPECT_EQ(ds.delete_row(3), -1);
    EXPECT_EQ(ids(ds, Buffer::Delete), (std::vector<long>{30}));

    // The two inserted rows left in the primary buffer are counted as changed. reset_update
    // empties the delete buffer, clears the changes and makes each current value its original,
    // here 10.
    EXPECT_EQ(ds.modified_count(), 2);
    ASSERT_EQ(ds.reset_update(), 1);
    EXPECT_EQ(ds.deleted_count(), 0);
    EXPECT_EQ(ds.modified_count(), 0);
    EXPECT_EQ(item_text(ds, 1, kId, Buffer::Primary, true), "10");

    // reset drops all rows and the current row but keeps the definition.
    ASSERT_EQ(ds.reset(), 1);
    EXPECT_EQ(ds.row_count(), 0);
    EXPECT_EQ(ds.get_row(), 0);
    EXPECT_TRUE(ds.has_definition());
}

TEST(DataStoreRows, RowsDiscardAndColumns) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_rows"));
    // Invalid ranges: a start after the end, a start of 0, and an end beyond the five rows.
    EXPECT_EQ(ds.rows_discard(2, 1, Buffer::Primary), -1);
    EXPECT_EQ(ds.rows_discard(0, 1, Buffer::Primary), -1);
    EXPECT_EQ(ds.rows_discard(4, 6, Buffer::Primary), -1);
    ASSERT_EQ(ds.set_row(5), 1);
    // Rows 2 to 4 are discarded, so the row that was current as row 5 now sits at position 2 and
    // stays current.
    ASSERT_EQ(ds.rows_discard(2, 4, Buffer::Primary), 1);
    EXPECT_EQ(ids(ds), (std::vector<long>{1, 5}));
    EXPECT_EQ(ds.get_row(), 2);
    EXPECT_EQ(ds.deleted_count(), 0) << "discarded rows are gone, not deleted";
    ASSERT_EQ(ds.delete_row(1), 1);
    // Discarding in the delete buffer removes the deleted row for good, leaving nothing in that
    // buffer.
    ASSERT_EQ(ds.rows_discard(1, 1, Buffer::Delete), 1);
    EXPECT_EQ(ds.deleted_count(), 0);

    // set_column takes a name in any case or a number. The failed calls keep column 3 current.
    EXPECT_EQ(ds.set_column("SCORE"), 1);
    EXPECT_EQ(ds.get_column(), 3);
    EXPECT_EQ(ds.set_column(6), -1);
    EXPECT_EQ(ds.set_column("nope"), -1);
    EXPECT_EQ(ds.get_column(), 3);
}

TEST(DataStoreRows, ModifiedCountIncludesFilteredRows) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_rows"));
    // The rows with id 1 and id 2 are changed. The filter moves id 1 to the filter buffer, so
    // primary row 1 is then id 2, which is deleted.
    ASSERT_EQ(ds.set_item(1, "score", Value(99)), 1);
    ASSERT_EQ(ds.set_item(2, "score", Value(98)), 1);
    ASSERT_EQ(ds.set_filter("id > 1"), 1);
    ASSERT_EQ(ds.filter(), 1);
    ASSERT_EQ(ds.delete_row(1), 1);  // row 2: deleted rows do not count
    EXPECT_EQ(ds.filtered_count(), 1);
    // The only modified row counted is the filtered id 1; the deleted id 2 no longer counts.
    EXPECT_EQ(ds.modified_count(), 1);
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Filter), RowStatus::DataModified);
}

// ---- children -------------------------------------------------------------------

struct RecordingEvents : DataStoreEvents {
    std::vector<std::string> errors;
    // Records each database error as its code and text joined by a space, such as "-1 first", and
    // answers 0.
    long dberror(long code, std::string_view text, std::string_view, Buffer, long) override {
        errors.push_back(std::to_string(code) + " " + std::string(text));
        return 0;
    }
};

TEST(DataStoreChildren, DropDownChildren) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    // The child is found by column name in any case, is bound to the drop-down's definition, and
    // is created only on the first call.
    DataStore* by_column = ds.get_child("CODE");
    ASSERT_NE(by_column, nullptr);
    EXPECT_EQ(by_column->dataobject(), "t_ds_child");
    EXPECT_EQ(ds.get_child("code"), by_column) << "created once, then cached";

    // dddw_amount is reached by its control name and equally by its column, amount. It is a
    // different child from the one for code.
    DataStore* second = ds.get_child("dddw_amount");
    ASSERT_NE(second, nullptr) << "the second control on a column, by its own name";
    EXPECT_NE(second, by_column);
    EXPECT_EQ(ds.get_child("amount"), second) << "the column finds its drop-down control";

    // Columns without a drop-down, computed fields, unknown names and a drop-down naming a missing
    // definition all give nullptr. The child gets no transaction of its own.
    EXPECT_EQ(ds.get_child("label"), nullptr) << "an edit column has no child";
    EXPECT_EQ(ds.get_child("cf_double"), nullptr);
    EXPECT_EQ(ds.get_child("no_such"), nullptr);
    EXPECT_EQ(ds.get_child("opened"), nullptr) << "a drop-down naming a missing definition";
    EXPECT_EQ(by_column->transaction(), nullptr) << "the caller sets the child's transaction";

    // Destroying the control through modify also removes its child.
    ASSERT_EQ(ds.modify("destroy dddw_amount"), "");
    EXPECT_EQ(ds.get_child("dddw_amount"), nullptr) << "a destroyed control has no child";
}

TEST(DataStoreChildren, ChildDatabaseErrorsReachTheParent) {
    DataStore parent;
    ASSERT_TRUE(parent.set_dataobject("t_ds_items"));
    RecordingEvents parent_events, child_events;
    parent.set_events(&parent_events);
    DataStore* child = parent.get_child("code");
    ASSERT_NE(child, nullptr);

    // While the child has no events, its errors go to the parent's recorder. Once it has its own,
    // an error reaches both recorders.
    child->raise_dberror(-1, "first", "", Buffer::Primary, 0);
    EXPECT_EQ(parent_events.errors, std::vector<std::string>{"-1 first"});
    child->set_events(&child_events);
    child->raise_dberror(-3, "second", "", Buffer::Primary, 1);
    EXPECT_EQ(child_events.errors, std::vector<std::string>{"-3 second"});
    EXPECT_EQ(parent_events.errors.size(), 2u);

    // A retrieval without a transaction fails through the same route.
    EXPECT_EQ(child->retrieve(), -1);
    EXPECT_EQ(parent_events.errors.size(), 3u);
}

// ---- expressions ----------------------------------------------------------------

TEST(DataStoreExpressions, ComputedFieldsAndContextFunctions) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    // Row 1 stays New. Row 2 has amount 3, is NotModified and becomes current, with edit text
    // typed and page 2 of 5.
    ASSERT_EQ(ds.insert_row(0), 1);
    ASSERT_EQ(ds.insert_row(0), 2);
    ASSERT_EQ(ds.set_item(2, kAmount, Value(3)), 1);
    ASSERT_EQ(ds.set_item_status(2, 0, Buffer::Primary, RowStatus::NotModified), 1);
    ds.set_edit_text("typed");
    ds.set_page_info({2, 5});
    ASSERT_EQ(ds.set_row(2), 1);

    struct Case {
        const char* expr;
        long row;
        std::string want;
    };
    // For amount 3, cf_double gives 6 and cf_quad gives 12, so CF_DOUBLE + amount is 9. Names and
    // functions ignore case. getrow answers the row being evaluated, while currentrow answers the
    // current row, 2.
    const Case cases[] = {
        {"cf_quad", 2, "12"},
        {"CF_DOUBLE + amount", 2, "9"},
        {"isrownew()", 1, "1"},
        {"IsRowNew()", 2, "0"},
        {"isrownew()", 0, "0"},
        {"rowcount()", 0, "2"},
        {"getrow()", 1, "1"},
        {"currentrow()", 1, "2"},
        {"page()", 1, "2"},
        {"pageCount()", 1, "5"},
        {"gettext()", 1, "typed"},
        {"describe('datawindow.units')", 0, "pixels"},
        {"isnull(amount)", 0, "1"},
        {"label", 1, "L"},
    };
    for (const Case& c : cases) {
        Value out;
        std::string error;
        // evaluate answers true on success with the result in out. On failure it fills error with
        // a message.
        EXPECT_TRUE(ds.evaluate(c.expr, c.row, out, &error)) << c.expr << ": " << error;
        EXPECT_EQ(out.to_text(), c.want) << c.expr;
    }
}

TEST(DataStoreExpressions, Errors) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    ASSERT_EQ(ds.insert_row(0), 1);
    struct Case {
        const char* expr;
        long row;
        const char* error_part;
    };
    // A cycle of computed fields reports a name from the loop, or that evaluation went too deep.
    // An unknown name is named in the message, and a trailing operator may give any message. With
    // only one row, rows 2 and -1 are out of range.
    const Case cases[] = {
        {"cf_loop_a", 1, "cf_loop"},
        {"cf_loop_b + 1", 1, "deep"},
        {"no_such_name + 1", 1, "no_such_name"},
        {"amount +", 1, ""},
        {"amount", 2, "out of range"},
        {"amount", -1, "out of range"},
    };
    for (const Case& c : cases) {
        // out starts non-null, which shows that a failed evaluation resets it to null.
        Value out(1);
        std::string error;
        EXPECT_FALSE(ds.evaluate(c.expr, c.row, out, &error)) << c.expr;
        EXPECT_TRUE(out.is_null()) << c.expr;
        EXPECT_FALSE(error.empty()) << c.expr;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.expr << ": " << error;
    }
    // The same bad text twice: the cached failure still reports its error.
    Value out;
    std::string first, second;
    EXPECT_FALSE(ds.evaluate("((", 1, out, &first));
    EXPECT_FALSE(ds.evaluate("((", 1, out, &second));
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.empty());
    // The DataStore stays usable after a cycle.
    EXPECT_TRUE(ds.evaluate("cf_double", 1, out, nullptr));
    // amount still holds its initial -1, so cf_double gives -2.
    EXPECT_EQ(out, Value(-2));
}

TEST(DataStoreExpressions, ManyDistinctTextsKeepWorking) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    ASSERT_EQ(ds.insert_row(0), 1);
    ASSERT_EQ(ds.set_item(1, kAmount, Value(3)), 1);
    Value out;
    // Fills the parse cache to just below its bound, so that the computed
    // fields below are parsed while the cache is full.
    for (int i = 0; i < 511; ++i) ASSERT_TRUE(ds.evaluate(std::to_string(i), 0, out, nullptr));
    std::string error;
    // cf_quad is 12 for amount 3, and adding amount gives 15.
    ASSERT_TRUE(ds.evaluate("cf_quad + amount", 1, out, &error)) << error;
    EXPECT_EQ(out, Value(15));
    // 2000 more distinct texts go through find, searching row 1 only. Only amount = 3 matches,
    // answering row 1; every other text answers 0.
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(ds.find("amount = " + std::to_string(i), 1, 1), i == 3 ? 1 : 0);
    // Computed fields still evaluate after all those texts: 12 + 1 is 13.
    ASSERT_TRUE(ds.evaluate("cf_quad + 1", 1, out, &error)) << error;
    EXPECT_EQ(out, Value(13));
}

TEST(DataStoreExpressions, PropertyValues) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    ASSERT_EQ(ds.insert_row(0), 1);
    ASSERT_EQ(ds.insert_row(0), 2);
    ASSERT_EQ(ds.set_item_status(2, 0, Buffer::Primary, RowStatus::NotModified), 1);
    // label's properties are evaluated per row: protect answers 0 on the New row 1 and 1 on the
    // NotModified row 2. Property names ignore case, and an unset tag is the empty text.
    const auto* label = ds.definition()->find_object("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ds.property_value(*label, "protect", 1), "0");
    EXPECT_EQ(ds.property_value(*label, "PROTECT", 2), "1");
    EXPECT_EQ(ds.property_value(*label, "visible", 1), "1") << "a failing expression gives the default";
    EXPECT_EQ(ds.property_value(*label, "edit.style", 1), "edit");
    EXPECT_EQ(ds.property_value(*label, "tag", 1), "");
}

// ---- with a database ------------------------------------------------------------

class DataStoreDb : public hdtest::DbTest {};

TEST_P(DataStoreDb, RetrievalArgumentsAreNamesInExpressions) {
    // The table has the columns of t_ds_items, so the retrieve can bind them all; only id, label
    // and amount get values.
    db().exec("CREATE TABLE ds_items (id INTEGER PRIMARY KEY, label VARCHAR(40), amount NUMERIC(10,2),"
              " code INTEGER, opened DATE, stamp TIMESTAMP, at_time TIME, price NUMERIC(10,2))");
    db().exec("INSERT INTO ds_items (id, label, amount) VALUES (1, 'one', 2)");
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_ds_items"));
    ASSERT_EQ(ds.set_trans_object(&trans()), 1);
    const platform::db::Param args[] = {platform::db::Param(Value("from argument"))};
    // The single retrieval argument, as_label, then becomes a name in expressions. cf_label
    // answers it, and it combines with the column label to give "from argument / one".
    ASSERT_EQ(ds.retrieve(args), 1);
    Value out;
    std::string error;
    ASSERT_TRUE(ds.evaluate("cf_label", 1, out, &error)) << error;
    EXPECT_EQ(out, Value("from argument"));
    ASSERT_TRUE(ds.evaluate("as_label + ' / ' + label", 1, out, &error)) << error;
    EXPECT_EQ(out, Value("from argument / one"));
}

TEST_P(DataStoreDb, FailedChildRetrievalReachesTheParent) {
    DataStore parent;
    ASSERT_TRUE(parent.set_dataobject("t_ds_items"));
    RecordingEvents events;
    parent.set_events(&events);
    DataStore* child = parent.get_child("code");
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->set_trans_object(&trans()), 1);
    // The child has a transaction, but its table is missing. The parent's recorder receives the
    // single error.
    EXPECT_EQ(child->retrieve(), -1) << "the table ds_codes does not exist";
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_FALSE(events.errors[0].empty());
}

// A deferred child is read the first time get_child hands it out, once, and
// only that child; a retrieve before then replaces the deferred one.
TEST_P(DataStoreDb, ADeferredChildIsReadOnFirstUse) {
    db().exec("CREATE TABLE ds_codes (code INTEGER PRIMARY KEY, description VARCHAR(40))");
    db().exec("INSERT INTO ds_codes (code, description) VALUES (1, 'one')");
    db().exec("INSERT INTO ds_codes (code, description) VALUES (2, 'two')");
    struct Case {
        const char* why;
        bool retrieve_first;  // an explicit retrieve between deferring and first use
        // How many statements the first get_child sends: 1 when the read is still deferred, 0 when
        // an explicit retrieve has already read the rows.
        unsigned long long sent_on_use;
    } cases[] = {
        {"read on first use", false, 1},
        {"an explicit retrieve replaces the deferred one", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DataStore parent;
        ASSERT_TRUE(parent.set_dataobject("t_ds_items"));
        DataStore* child = parent.find_child("code");
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->set_trans_object(&trans()), 1);
        const unsigned long long before = trans().statements_sent();
        // An empty argument list is deferred. find_child hands the child out without sending
        // anything, unlike get_child.
        child->defer_retrieve({});
        EXPECT_TRUE(child->retrieve_deferred());
        EXPECT_EQ(parent.find_child("code"), child) << "finding it reads nothing";
        EXPECT_EQ(trans().statements_sent(), before);
        if (c.retrieve_first) {
            ASSERT_EQ(child->retrieve(), 2);
        }
        const unsigned long long used = trans().statements_sent();
        // get_child performs the pending read. A second get_child sends nothing more, and the
        // child holds the two codes.
        ASSERT_EQ(parent.get_child("code"), child);
        EXPECT_EQ(trans().statements_sent() - used, c.sent_on_use);
        EXPECT_FALSE(child->retrieve_deferred());
        EXPECT_EQ(child->row_count(), 2);
        EXPECT_EQ(parent.get_child("code"), child);
        EXPECT_EQ(trans().statements_sent() - used, c.sent_on_use) << "read once";
        EXPECT_EQ(parent.child_failures(), 0);
    }
}

// A deferred read that fails counts as a failure of the parent and raises
// its database error; load_children reads what is still deferred.
TEST_P(DataStoreDb, AFailedDeferredChildIsCountedOnTheParent) {
    DataStore parent;
    ASSERT_TRUE(parent.set_dataobject("t_ds_items"));
    RecordingEvents events;
    parent.set_events(&events);
    DataStore* child = parent.find_child("code");
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->set_trans_object(&trans()), 1);
    child->defer_retrieve({});
    // load_children performs the read that is still deferred and answers 1 here. Its failure is
    // counted on the parent and raised through the parent's events.
    EXPECT_EQ(parent.load_children(), 1) << "the table ds_codes does not exist";
    EXPECT_EQ(parent.child_failures(), 1);
    EXPECT_EQ(events.errors.size(), 1u);
    // Afterwards nothing is deferred: a second load_children answers 0, the child holds no rows,
    // and the failure count stays 1.
    EXPECT_EQ(parent.load_children(), 0) << "nothing left deferred";
    EXPECT_EQ(parent.get_child("code")->row_count(), 0);
    EXPECT_EQ(parent.child_failures(), 1);
}

// Spelled out: HD_INSTANTIATE_DB_TEST does not compile (ValuesIn over const
// char* against a std::string parameter).
INSTANTIATE_TEST_SUITE_P(Databases, DataStoreDb,
                         ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto& each) { return each.param; });

}  // namespace
