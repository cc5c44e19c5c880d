// The DataWindow operation mirror of the page base: item readers and
// setters, dates as text, statuses, buffers and the text conversions.
#include <gtest/gtest.h>

#include "pagebase_util.h"

namespace {

using hdtest::PageInInstance;
using hdtest::t_probe;
using platform::dw::Buffer;
using platform::dw::RowStatus;

// Every test gets a new fixture and so a new PageInInstance; SetUp loads t_pb_form, whose two rows
// the tests expect to hold label "first" and amount 1.5 in row 1, and a null amount with a label
// containing a line feed in row 2.
class Mirror : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(p().setdwobjectex("t_pb_form"), 1); }
    t_probe& p() { return *env_.page; }
    PageInInstance env_;
};

// The reads happen while the array is built, all before any EXPECT; a missing row, column or
// buffer reads as an empty optional, just like a null value.
TEST_F(Mirror, DatesAndTimesReadAsText) {
    struct Case {
        const char* what;
        std::optional<std::string> got, want;
    } cases[] = {
        {"date", p().getitemdate(1, "opened"), "March 5, 2007"},
        {"date by number", p().getitemdatebycolnum(1, 3), "March 5, 2007"},
        {"time", p().getitemtime(1, "at_time"), "09:07:03"},
        {"datetime at midnight", p().getitemdatetime(1, "stamp"), "January 1, 2000 00:00:00"},
        {"date of a datetime", p().getitemdate(1, "stamp"), "January 1, 2000"},
        {"datetime of a date", p().getitemdatetime(1, "opened"), "March 5, 2007 00:00:00"},
        {"null date", p().getitemdate(2, "opened"), std::nullopt},
        {"null datetime", p().getitemdatetimeex(2, "stamp", "primary!", false), std::nullopt},
        {"no such row", p().getitemtime(9, "at_time"), std::nullopt},
        {"no such column", p().getitemdate(1, "nothing"), std::nullopt},
        {"no such buffer", p().getitemdateex(1, "opened", "nowhere", false), std::nullopt},
        {"text", p().getitemstring(1, "label"), "first"},
        {"number as text", p().getitemstring(1, "amount"), "1.5"},
        {"null text", p().getitemstring(2, "amount"), std::nullopt},
        {"line feeds as <BR>", p().of_getitemstring_html(2, "label"), "second<BR>line"},
        {"no line feeds", p().of_getitemstring_html(1, "label"), "first"},
        {"null stays null", p().of_getitemstring_html(2, "amount"), std::nullopt},
    };
    // A date read from a datetime drops the time; a datetime read from a date adds 00:00:00.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// setitemdatetime returns 1 even for text it cannot read, and then stores null; since every case
// writes row 1, a failing case shows null rather than the value of the case before.
TEST_F(Mirror, DateTimeSettersSplitTextIntoDateAndTime) {
    using platform::DateTime;
    struct Case {
        const char* text;
        std::optional<std::string> stored;  // getitemdatetime afterwards
    } cases[] = {
        {"2006-08-23 14:05:09", "August 23, 2006 14:05:09"},
        {"August 23, 2006 14:05:09", "August 23, 2006 14:05:09"},
        {"23/08/2006 7:05", "August 23, 2006 07:05:00"},
        {"  2006-08-23   14:05  ", "August 23, 2006 14:05:00"},
        {"2006-08-23", "August 23, 2006 00:00:00"},
        {"2006-08-2314:05", std::nullopt},  // a split between two digits is never taken
        {"not a date", std::nullopt},
        {"", std::nullopt},
        {"2006-08-23 25:00", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p().setitemdatetime(1, "stamp", c.text), 1) << c.text;
        EXPECT_EQ(p().getitemdatetime(1, "stamp"), c.stored) << c.text;
    }
    // Column 4 is stamp, the column the named calls above write to.
    EXPECT_EQ(p().setitemdatetimebycolnum(2, 4, "2000-01-01 00:00:01"), 1);
    EXPECT_EQ(p().getitemdatetime(2, "stamp"), "January 1, 2000 00:00:01");
    // A thousand digits still returns 1 and leaves the column null.
    EXPECT_EQ(p().setitemdatetime(1, "stamp", std::string(1000, '1')), 1) << "long text is no date";
    EXPECT_EQ(p().getitemdatetime(1, "stamp"), std::nullopt);
}

// Unlike setitemdatetime, unreadable text is not stored as null: a date falls back to January 1,
// 1900 and a time to 00:00:00.
TEST_F(Mirror, DateAndTimeSettersFallBackForBadText) {
    struct Case {
        // Member pointers let one table drive both setters and both getters, which share these
        // signatures.
        int16_t (t_probe::*set)(int32_t, const std::string&, const std::string&);
        const char* column;
        const char* text;
        std::optional<std::string> (t_probe::*get)(int32_t, const std::string&);
        const char* want;
    } cases[] = {
        {&t_probe::setitemdate, "opened", "2007-03-05", &t_probe::getitemdate, "March 5, 2007"},
        {&t_probe::setitemdate, "opened", "March 5, 2007", &t_probe::getitemdate, "March 5, 2007"},
        {&t_probe::setitemdate, "opened", "05/03/2007", &t_probe::getitemdate, "March 5, 2007"},
        {&t_probe::setitemdate, "opened", "soon", &t_probe::getitemdate, "January 1, 1900"},
        {&t_probe::setitemtime, "at_time", "23:59:58", &t_probe::getitemtime, "23:59:58"},
        {&t_probe::setitemtime, "at_time", "noon", &t_probe::getitemtime, "00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((p().*c.set)(2, c.column, c.text), 1) << c.text;
        EXPECT_EQ((p().*c.get)(2, c.column), c.want) << c.text;
    }
    // By number, column 3 is opened and column 5 is at_time.
    EXPECT_EQ(p().setitemdatebycolnum(1, 3, "2001-02-03"), 1);
    EXPECT_EQ(p().getitemdate(1, "opened"), "February 3, 2001");
    EXPECT_EQ(p().setitemtimebycolnum(1, 5, "01:02:03"), 1);
    EXPECT_EQ(p().getitemtimebycolnum(1, 5), "01:02:03");
}

TEST_F(Mirror, StatusTextsRoundTrip) {
    // Inserting before row 0 adds a third row and returns its number, 3.
    ASSERT_EQ(p().insertrow(0), 3);
    struct Case {
        const char* set;
        const char* read;
    } cases[] = {
        {"NotModified!", "NotModified!"}, {"DataModified!", "DataModified!"},
        {"NEWMODIFIED", "NewModified!"},  {"newmodified!", "NewModified!"},
        {"New", "New!"},                  {"notmodified", "NotModified!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p().setitemstatusbycolnum(3, 0, "Primary!", c.set), 1) << c.set;
        EXPECT_EQ(p().getitemstatusbycolnum(3, 0, "PRIMARY"), c.read) << c.set;
    }
    EXPECT_EQ(p().setitemstatusbycolnum(3, 0, "Primary!", "Changed"), -1) << "no status";
    EXPECT_EQ(p().setitemstatusbycolnum(3, 0, "Somewhere", "New!"), -1) << "no buffer";
    EXPECT_EQ(p().getitemstatus(1, "label", "primary"), "NotModified!");
    // Changing a value moves that item's status from NotModified! to DataModified!.
    EXPECT_EQ(p().setitemstring(1, "label", "changed"), 1);
    EXPECT_EQ(p().getitemstatus(1, "label", "primary"), "DataModified!");
    EXPECT_EQ(p().getitemstatus(1, "nothing", "primary"), std::nullopt);
    EXPECT_EQ(p().setitemstatus(1, "nothing", "primary", "New!"), -1);
    // The column "" or "0" names the row, as column number 0 does.
    for (const char* row_column : {"", "0", " 0 "}) {
        SCOPED_TRACE(row_column);
        EXPECT_EQ(p().setitemstatus(3, row_column, "Primary!", "NewModified!"), 1);
        EXPECT_EQ(p().getitemstatus(3, row_column, "primary"), "NewModified!");
        EXPECT_EQ(p().getitemstatusbycolnum(3, 0, "primary"), "NewModified!");
        EXPECT_EQ(p().setitemstatus(3, row_column, "Primary!", "New!"), 1);
        EXPECT_EQ(p().getitemstatus(3, row_column, "primary"), "New!");
    }
}

// deleterow(1) moves row 1 into the delete buffer, where it is row 1 with amount 1.5; primary row
// 1 is then the former row 2, whose null amount reads 0, as do unknown, empty and empty-buffer
// reads.
TEST_F(Mirror, BuffersAreNamedInAnyCase) {
    ASSERT_EQ(p().deleterow(1), 1);
    ASSERT_EQ(p().deletedcount(), 1);
    struct Case {
        const char* buffer;
        double amount;  // getitemnumberex of row 1
    } cases[] = {
        {"DELETE", 1.5}, {"delete!", 1.5}, {"Delete!", 1.5}, {"primary", 0},
        {"bogus", 0},    {"", 0},          {"FILTER", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p().getitemnumberex(1, "amount", c.buffer, false), c.amount) << c.buffer;
    EXPECT_EQ(p().getitemstringex(1, "label", "delete", false), "first");
    // rowsdiscard removes the deleted row for good, emptying deletedcount; an unknown buffer name
    // returns -1.
    EXPECT_EQ(p().rowsdiscard(1, 1, "Delete!"), 1);
    EXPECT_EQ(p().deletedcount(), 0);
    EXPECT_EQ(p().rowsdiscard(1, 1, "Trash"), -1);
}

TEST_F(Mirror, TextConversions) {
    EXPECT_EQ(t_probe::of_convertstringtodwbuffer("FILTER!"), Buffer::Filter);
    EXPECT_EQ(t_probe::of_convertstringtodwbuffer("primary"), Buffer::Primary);
    // Only one trailing "!" is accepted.
    EXPECT_EQ(t_probe::of_convertstringtodwbuffer("primary!!"), std::nullopt);
    EXPECT_EQ(t_probe::of_convertstringtodwitemstatus("DATAMODIFIED"), RowStatus::DataModified);
    EXPECT_EQ(t_probe::of_convertdwitemstatustostring(RowStatus::New), "New!");
    EXPECT_EQ(t_probe::of_convertdwitemstatustostring(std::nullopt), std::nullopt);
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } types[] = {
        {"CSV", "CSV"},     {"csv!", "CSV"}, {"Text!", "TEXT"}, {"wk1", "WK1"},
        {"HTMLTable", "HTMLTABLE"}, {"xml", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : types) EXPECT_EQ(t_probe::of_convertstringtosaveastype(c.in), c.out) << c.in;
}

// Column 6 is amount and column 2 is label; setitemnumber into label succeeds, while text that is
// not a number into amount returns -1.
TEST_F(Mirror, RowsColumnsAndProperties) {
    EXPECT_EQ(p().rowcount(), 2);
    EXPECT_EQ(p().setitemnumber(1, "amount", 2.25), 1);
    EXPECT_EQ(p().getitemnumber(1, "amount"), 2.25);
    EXPECT_EQ(p().setitemnumberbycolnum(1, 6, 3), 1);
    EXPECT_EQ(p().getitemnumberbycolnum(1, 6), 3);
    EXPECT_EQ(p().setitemnumber(1, "label", 7), 1) << "a number into a text column";
    EXPECT_EQ(p().setitemstring(1, "amount", "not a number"), -1);
    EXPECT_EQ(p().setitemstringbycolnum(1, 2, "by number"), 1);
    EXPECT_EQ(p().getitemstringbycolnum(1, 2), "by number");
    EXPECT_EQ(p().setrow(2), 1);
    EXPECT_EQ(p().getrow(), 2);
    EXPECT_EQ(p().setcolumn("amount"), 1);
    EXPECT_EQ(p().getcolumn(), 6);
    EXPECT_EQ(p().getcolumnname(), "amount");
    // find searches rows 1 to 2 for the expression and returns the first match.
    EXPECT_EQ(p().find("id = 2", 1, 2), 2);
    // Sorting by id descending puts id 2 in row 1.
    EXPECT_EQ(p().setsort("id D"), 1);
    EXPECT_EQ(p().sort(), 1);
    EXPECT_EQ(p().getitemnumber(1, "id"), 2);
    // The filter keeps only id 1 in the primary buffer, moving the other row into the filter
    // buffer.
    EXPECT_EQ(p().setfilter("id = 1"), 1);
    EXPECT_EQ(p().filter(), 1);
    EXPECT_EQ(p().filteredcount(), 1);
    EXPECT_EQ(p().setvalidate("label", "len(gettext()) < 5"), 1);
    EXPECT_EQ(p().getvalidate("label"), "len(gettext()) < 5");
    // A value-list entry is display text and data value joined by a tab; index 3 is accepted,
    // index 9 is refused.
    EXPECT_EQ(p().getvalue("label", 2), "Two\t2");
    EXPECT_EQ(p().setvalue("label", 3, "Three\t3"), 1);
    // getvaluebycolnum takes the column number first, then the index.
    EXPECT_EQ(p().getvaluebycolnum(2, 3), "Three\t3");
    EXPECT_EQ(p().setvalue("label", 9, "x"), -1);
    EXPECT_EQ(p().clearvalues("label"), 1);
    EXPECT_EQ(p().getvalue("label", 1), "");
    EXPECT_EQ(p().setposition("t_title", "footer", false), 1);
    EXPECT_EQ(p().describe("t_title.band"), "footer");
    EXPECT_EQ(p().setposition("t_title", "nowhere", true), -1);
    EXPECT_EQ(p().groupcalc(), 1);
    // After reset no rows remain, and a number read from a missing row gives 0.
    EXPECT_EQ(p().reset(), 1);
    EXPECT_EQ(p().rowcount(), 0);
    EXPECT_EQ(p().getitemnumber(1, "amount"), 0) << "no row reads 0";
}

}  // namespace
