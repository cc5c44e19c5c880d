// Retrieving into a DataStore: arguments, result binding, the definition's
// filter and sort, the events and their answers, and failures, on both
// databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "sql_events.h"
#include "test_db.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Value;
using platform::db::Param;
using platform::dw::Buffer;
using platform::dw::DataStore;
using platform::dw::RowStatus;
using platform::dw::SqlKind;

// Timestamps of rows 1, 2 and 4, while row 3 stores a null ev_at. TimeZoneShiftByArgument builds
// its expected texts from these: kAt4 is midnight, so a shift of 3600 seconds moves it to 23:00 of
// the day before.
const DateTime kAt1{{2006, 8, 1}, {10, 0, 0, 0}};
const DateTime kAt2{{2006, 8, 15}, {12, 30, 0, 0}};
const DateTime kAt4{{2006, 9, 10}, {0, 0, 0, 0}};

// Each test gets t_events with four rows, a DataStore ds and a recorder ev. bind attaches both to
// ds, and column reads one column back from every primary row.
class DataStoreRetrieve : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db().exec(
            "CREATE TABLE t_events (ev_no INTEGER NOT NULL PRIMARY KEY, title VARCHAR(40), "
            "ev_date DATE, ev_at TIMESTAMP, body TEXT)");
        // at is a Value so that row 3 can be null. body is never written here, so it stays null in
        // every row unless a test sets it.
        const struct {
            int no;
            const char* title;
            Date date;
            Value at;
        } rows[] = {
            {1, "alpha", {2006, 8, 1}, Value(kAt1)},
            {2, "beta", {2006, 8, 15}, Value(kAt2)},
            {3, "gamma", {2006, 9, 1}, Value()},
            {4, "delta", {2006, 9, 10}, Value(kAt4)},
        };
        for (const auto& r : rows) {
            // The parameters follow the order of the four placeholders. The insert is checked both
            // by its return and by sqlcode, and sqlerrtext is shown on failure.
            std::vector<Param> params{Param(Value(r.no)), Param(Value(r.title)), Param(Value(r.date)),
                                      Param(r.at)};
            EXPECT_GE(
                trans().execute("INSERT INTO t_events (ev_no, title, ev_date, ev_at) VALUES (?, ?, ?, ?)", params),
                0);
            ASSERT_EQ(trans().sqlcode, 0) << trans().sqlerrtext;
        }
    }

    void bind(const char* name) {
        ASSERT_TRUE(ds.set_dataobject(name)) << name;
        ASSERT_EQ(ds.set_trans_object(&trans()), 1);
        // ds keeps the address of the fixture's ev. Tests that reset ev by assigning a fresh
        // SqlEvents therefore keep receiving events through the same object.
        ds.set_events(&ev);
    }

    // Column col of every primary row, as text, comma-separated.
    std::string column(const char* col) {
        std::string out;
        for (long r = 1; r <= ds.row_count(); ++r) {
            auto v = ds.get_item(r, col);
            // A missing or null item shows as ~, so four titles read back as
            // alpha,beta,gamma,delta and four nulls as ~,~,~,~.
            out += (r > 1 ? "," : "") + (v && !v->is_null() ? v->to_text() : std::string("~"));
        }
        return out;
    }

    // Streamed after assertions. It answers the empty text when no error was raised, so it does
    // not index an empty list.
    std::string first_error() const { return ev.errors.empty() ? "" : ev.errors[0].text; }

    DataStore ds;
    hdtest::SqlEvents ev;
};

TEST_P(DataStoreRetrieve, ReadsTypedRowsAsUnchanged) {
    bind("t_sql_events");
    // A first retrieve of the four rows. Afterwards every row is NotModified and each original
    // equals the current value, because retrieved values are not changes.
    ASSERT_EQ(ds.retrieve(), 4) << first_error();
    EXPECT_EQ(ds.get_item(1, "ev_no"), Value(1));
    EXPECT_EQ(ds.get_item(1, "title"), Value("alpha"));
    EXPECT_EQ(ds.get_item(2, "ev_date"), Value(Date{2006, 8, 15}));
    EXPECT_EQ(ds.get_item(2, "ev_at"), Value(kAt2));
    EXPECT_EQ(ds.get_item(3, "ev_at"), Value());
    for (long r = 1; r <= 4; ++r) {
        EXPECT_EQ(ds.get_item_status(r, 0, Buffer::Primary), RowStatus::NotModified);
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(ds.get_item(r, c, Buffer::Primary, true), ds.get_item(r, c)) << r << "/" << c;
    }
    EXPECT_EQ(ds.get_row(), 1);
    // One retrieval raises one retrievestart and one sqlpreview. The preview's SQL is the
    // definition's select as rendered by this transaction, and its buffer is the primary one.
    EXPECT_EQ(ev.retrievestarts, 1);
    ASSERT_EQ(ev.previews.size(), 1u);
    EXPECT_EQ(ev.previews[0].kind, SqlKind::Select);
    EXPECT_EQ(ev.previews[0].sql, trans().render(ds.definition()->select));
    EXPECT_EQ(ev.previews[0].buffer, Buffer::Primary);
    EXPECT_EQ(ev.retrieveend_rows, 4);

    // A second retrieve starts from empty buffers.
    EXPECT_EQ(ds.set_item(1, "title", Value("changed")), 1);
    EXPECT_EQ(ds.delete_row(2), 1);
    EXPECT_GE(ds.insert_row(0), 1);
    ASSERT_EQ(ds.retrieve(), 4) << first_error();
    // Neither the deleted nor the modified count survives the retrieve, and the titles are those
    // of the table, not the changed one.
    EXPECT_EQ(ds.deleted_count(), 0);
    EXPECT_EQ(ds.modified_count(), 0);
    EXPECT_EQ(column("title"), "alpha,beta,gamma,delta");
}

TEST_P(DataStoreRetrieve, TypedArguments) {
    struct Case {
        const char* name;
        std::vector<Param> args;
        const char* rows;
        Value an_min;  // as argument() then answers
    };
    // Each case expects either no rows or exactly two, and the count checked below is derived from
    // whether rows is empty. an_min is the value the first argument holds after conversion: for
    // example, the text "1" becomes the number 1.
    const Case cases[] = {
        {"typed values",
         {Param(Value(2)), Param(Value("gamma")), Param(Value(Date{2006, 8, 10})),
          Param(Value(DateTime{{2006, 8, 1}, {0, 0, 0, 0}}))},
         "2,4", Value(2)},
        {"texts converted to the declared types",
         {Param(Value("1")), Param(Value("beta")), Param(Value("2006-08-01")), Param(Value("01/08/2006 10:00"))},
         "1,4", Value(1)},
        {"a date for a date-time, a number for a string",
         {Param(Value(1)), Param(Value(7)), Param(Value(Date{2006, 8, 15})), Param(Value(Date{2006, 8, 15}))},
         "2,4", Value(1)},
        {"values beyond the declared ones are ignored",
         {Param(Value(2)), Param(Value("gamma")), Param(Value(Date{2006, 8, 10})),
          Param(Value(DateTime{{2006, 8, 1}, {0, 0, 0, 0}})), Param(Value(99))},
         "2,4", Value(2)},
        {"missing arguments are null", {Param(Value(1))}, "", Value(1)},
    };
    bind("t_sql_events_args");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ds.retrieve(c.args), static_cast<long>(std::string(c.rows).empty() ? 0 : 2)) << first_error();
        EXPECT_EQ(column("ev_no"), c.rows);
        // The argument is found under an upper-case spelling of its name, so the lookup ignores
        // case.
        EXPECT_EQ(ds.argument("AN_MIN"), c.an_min);
    }
    // The last case passes only the first value, so afterwards as_skip answers a null Value. A
    // name the definition does not declare answers nullopt instead.
    EXPECT_EQ(ds.argument("as_skip"), Value());
    EXPECT_EQ(ds.argument("no_such_argument"), std::nullopt);
    EXPECT_TRUE(ev.errors.empty()) << first_error();
}

TEST_P(DataStoreRetrieve, ArgumentThatDoesNotFitIsRefusedBeforeAnyEvent) {
    bind("t_sql_events_args");
    // Three ways not to fit: a text that is no number for the first argument, an impossible
    // calendar date for the third, and a list where a single value is declared.
    const std::vector<Param> bad[] = {
        {Param(Value("abc"))},
        {Param(Value(1)), Param(Value("x")), Param(Value("31/02/2006"))},
        {Param::of_list("", {Value(1)})},
    };
    for (const auto& args : bad) {
        // A fresh recorder for each case, so the single error and the zero retrievestart count
        // belong to that case alone.
        ev = hdtest::SqlEvents{};
        EXPECT_EQ(ds.retrieve(args), -1);
        ASSERT_EQ(ev.errors.size(), 1u);
        EXPECT_EQ(ev.errors[0].code, -1);
        EXPECT_NE(ev.errors[0].text.find("Retrieval argument"), std::string::npos) << ev.errors[0].text;
        EXPECT_EQ(ev.retrievestarts, 0);
    }
    // After the loop, ev holds the error of the list case, which names the first argument, an_min.
    EXPECT_NE(ev.errors[0].text.find("an_min"), std::string::npos) << ev.errors[0].text;
}

TEST_P(DataStoreRetrieve, ListArguments) {
    struct Case {
        std::vector<Param> args;
        const char* rows;
    } cases[] = {
        {{Param::of_list("", {Value(1), Value(3)}), Param::of_list("", {Value("delta")})}, "1,3,4"},
        {{Param(Value(2)), Param::of_list("", {Value("zeta"), Value("yota"), Value("alpha")})}, "1,2"},
        {{Param::of_list("", {Value("4")}), Param(Value("beta"))}, "2,4"},
    };
    bind("t_sql_events_lists");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_GE(ds.retrieve(c.args), 0) << first_error();
        EXPECT_EQ(column("ev_no"), c.rows);
    }
    // After a retrieve that passed a list for al_nos, asking for that argument answers a null
    // Value rather than one of the list's values.
    EXPECT_EQ(ds.argument("al_nos"), Value());
}

TEST_P(DataStoreRetrieve, ArgumentUsedSeveralTimes) {
    bind("t_sql_events_repeat");
    // The single argument, 3, is used at several places in the statement. Both rows read the same
    // picked title, gamma, which is the title of row 3.
    ASSERT_EQ(ds.retrieve(std::vector<Param>{Param(Value(3))}), 2) << first_error();
    EXPECT_EQ(column("ev_no"), "3,4");
    EXPECT_EQ(column("picked"), "gamma,gamma");
}

TEST_P(DataStoreRetrieve, TimeZoneShiftByArgument) {
    struct Case {
        // The offset is in seconds and is subtracted: -1800 moves 10:00:00 to 10:30:00, and the
        // null of row 3 stays ~.
        double offset;
        const char* shifted;
    } cases[] = {
        {3600, "2006-08-01 09:00:00,2006-08-15 11:30:00,~,2006-09-09 23:00:00"},
        {-1800, "2006-08-01 10:30:00,2006-08-15 13:00:00,~,2006-09-10 00:30:00"},
        {0, "2006-08-01 10:00:00,2006-08-15 12:30:00,~,2006-09-10 00:00:00"},
    };
    bind("t_sql_events_tz");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(ds.retrieve(std::vector<Param>{Param(Value(c.offset))}), 4) << first_error();
        EXPECT_EQ(column("ev_at"), c.shifted);
        // The shifted value keeps the DateTime kind rather than turning into text.
        EXPECT_EQ(ds.get_item(1, "ev_at")->kind(), platform::Kind::DateTime);
    }
}

TEST_P(DataStoreRetrieve, DefinitionFilterAndSortApply) {
    bind("t_sql_events_view");
    // The definition's filter moves beta into the filter buffer, and its sort orders the three
    // rows left. retrieveend reports those three, not the four rows read.
    ASSERT_EQ(ds.retrieve(), 3) << first_error();
    EXPECT_EQ(column("title"), "gamma,delta,alpha");
    EXPECT_EQ(ds.filtered_count(), 1);
    EXPECT_EQ(ds.get_item(1, "title", Buffer::Filter), Value("beta"));
    EXPECT_EQ(ev.retrieveend_rows, 3);
}

TEST_P(DataStoreRetrieve, RetrievestartAnswers) {
    bind("t_sql_events");
    ASSERT_EQ(ds.retrieve(), 4);
    EXPECT_EQ(ds.set_item(1, "title", Value("kept")), 1);

    ev = hdtest::SqlEvents{};
    ev.retrievestart_answer = 1;  // refused: a failure that leaves the rows alone
    EXPECT_EQ(ds.retrieve(), -1);
    EXPECT_TRUE(ev.previews.empty());
    EXPECT_EQ(ev.retrieveend_rows, -1);
    // The refused retrieve sends no statement and records no row count other than -1. It keeps the
    // four rows, including row 1's change.
    EXPECT_EQ(ds.row_count(), 4);
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), RowStatus::DataModified);

    ev.retrievestart_answer = 2;  // append
    // Appending keeps the changed first row as DataModified and adds four NotModified rows after
    // the existing ones, so retrieveend reports the eight rows held.
    EXPECT_EQ(ds.retrieve(), 8);
    EXPECT_EQ(column("ev_no"), "1,2,3,4,1,2,3,4");
    EXPECT_EQ(ds.get_item(1, "title"), Value("kept"));
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), RowStatus::DataModified);
    EXPECT_EQ(ds.get_item_status(5, 0, Buffer::Primary), RowStatus::NotModified);
    EXPECT_EQ(ev.retrieveend_rows, 8);
}

TEST_P(DataStoreRetrieve, SqlpreviewAnswers) {
    bind("t_sql_events");
    ASSERT_EQ(ds.retrieve(), 4);

    ev = hdtest::SqlEvents{};
    // The answer callback receives the preview's index and the preview itself. Answering 1 fails
    // the retrieve and keeps the four rows.
    ev.preview_answer = [](size_t, const hdtest::SqlEvents::Preview&) { return 1L; };
    EXPECT_EQ(ds.retrieve(), -1);
    EXPECT_EQ(ds.row_count(), 4);
    EXPECT_EQ(ev.retrieveend_rows, -1);

    // Answering 2 skips the statement: the retrieve returns 0 and the primary buffer is left
    // empty.
    ev.preview_answer = [](size_t, const hdtest::SqlEvents::Preview&) { return 2L; };
    EXPECT_EQ(ds.retrieve(), 0);
    EXPECT_EQ(ds.row_count(), 0);
    EXPECT_EQ(ev.retrieveend_rows, 0);
}

TEST_P(DataStoreRetrieve, DatabaseErrorDiscardsRowsAndLeavesTheConnectionUsable) {
    bind("t_sql_events");
    ASSERT_EQ(ds.retrieve(), 4);
    const std::string good = ds.definition()->select;
    // The definition's select is replaced in place. The error carries the previewed SQL and the
    // primary buffer, and the restored select retrieves again on the same connection.
    ds.definition()->select = "SELECT ev_no, title FROM t_missing_table";
    EXPECT_EQ(ds.retrieve(), -1);
    EXPECT_EQ(ds.row_count(), 0);
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_NE(ev.errors[0].code, 0);
    EXPECT_FALSE(ev.errors[0].text.empty());
    EXPECT_EQ(ev.errors[0].sql, ev.previews.back().sql);
    EXPECT_EQ(ev.errors[0].buffer, Buffer::Primary);

    ds.definition()->select = good;
    EXPECT_EQ(ds.retrieve(), 4) << first_error();
}

TEST_P(DataStoreRetrieve, WithoutConnectionOrSql) {
    platform::db::Transaction unconnected;
    DataStore alone;
    hdtest::SqlEvents alone_ev;
    ASSERT_TRUE(alone.set_dataobject("t_sql_events"));
    alone.set_events(&alone_ev);
    EXPECT_EQ(alone.retrieve(), -1);
    // Both failures raise an error, the one without a transaction and the one with an unconnected
    // transaction, but neither starts a retrieval.
    ASSERT_EQ(alone.set_trans_object(&unconnected), 1);
    EXPECT_EQ(alone.retrieve(), -1);
    ASSERT_EQ(alone_ev.errors.size(), 2u);
    EXPECT_EQ(alone_ev.errors[1].code, -1);
    EXPECT_EQ(alone_ev.errors[1].text, "Transaction not connected.");
    EXPECT_EQ(alone_ev.retrievestarts, 0);

    // A form without SQL keeps its stored row and raises nothing.
    bind("t_sql_nosql");
    EXPECT_EQ(ds.retrieve(), 0);
    EXPECT_EQ(ds.row_count(), 1);
    EXPECT_EQ(ds.get_item(1, "as_msg"), Value("Kept"));
    EXPECT_EQ(ev.retrievestarts, 0);
    EXPECT_TRUE(ev.previews.empty());

    // A DataStore with no definition fails with -1. It has no events set, so nothing is recorded.
    DataStore unbound;
    EXPECT_EQ(unbound.retrieve(), -1);
}

TEST_P(DataStoreRetrieve, ResultColumnsBindByPosition) {
    bind("t_sql_events_shape");
    ASSERT_EQ(ds.retrieve(), 4) << first_error();
    EXPECT_EQ(column("title"), "alpha,beta,gamma,delta");
    // The definition's extra column gets no result value and stays null in every row.
    EXPECT_EQ(column("extra"), "~,~,~,~");

    DataStore narrow;
    ASSERT_TRUE(narrow.set_dataobject("t_sql_events_extra"));
    EXPECT_EQ(narrow.set_trans_object(&trans()), 1);
    ASSERT_EQ(narrow.retrieve(), 4);
    EXPECT_EQ(narrow.get_item(4, 1), Value(4));
    // Column 2 answers nullopt, so this definition holds a single column, yet all four rows are
    // still read.
    EXPECT_EQ(narrow.get_item(4, 2), std::nullopt);
}

TEST_P(DataStoreRetrieve, LongTextIsReadWhole) {
    std::string body;
    while (body.size() < 30000) body += "Zeile \xc3\xa9t\xc3\xa9 \xe2\x82\xac 0123456789 ";
    // The body is more than 30000 bytes of repeated text containing multi-byte UTF-8 sequences.
    // The checks compare both size and content, so any cut or recoding would show.
    body += "end";
    std::vector<Param> params{Param(Value(body))};
    EXPECT_GE(trans().execute("UPDATE t_events SET body = ? WHERE ev_no = 2", params), 0);
    ASSERT_EQ(trans().sqlcode, 0) << trans().sqlerrtext;
    bind("t_sql_events_body");
    ASSERT_EQ(ds.retrieve(), 4) << first_error();
    auto got = ds.get_item(2, "body");
    ASSERT_TRUE(got && got->kind() == platform::Kind::String);
    EXPECT_EQ(got->str().size(), body.size());
    EXPECT_EQ(got->str(), body);
    // Row 1 was never given a body, so its item reads as null.
    EXPECT_EQ(ds.get_item(1, "body"), Value());
}

// Spelled out: the shared macro's ValuesIn over const char* does not convert
// to a std::string parameter.
INSTANTIATE_TEST_SUITE_P(Databases, DataStoreRetrieve,
                         ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto& each) { return each.param; });

}  // namespace
