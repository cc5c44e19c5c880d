// tressd.ini: database error numbers sorted into classes per server kind,
// and the message each class shows; the row stamp a save writes.
#include <gtest/gtest.h>

#include <string>

#include "config/admin/admin_install.h"
#include "config/db_error_message.h"
#include "config/nv_datetime.h"
#include "install_test_util.h"
#include "platform/db/transaction.h"

namespace {

using config::db_error_class;

// The default texts db_error_message gives for three of the classes; the language.ini case further
// down shows that an entry left blank falls back to them.
constexpr const char* kRowChanged = "Unable to update this record as another user has already modified it.";
constexpr const char* kExists = "This record already exists";
constexpr const char* kReferenced =
    "This record is referenced in another table.<br><br>To prevent it from being selected from other screens, "
    "mark it 'Out of Use'";

// The tressd.ini written here has one section per server kind, each mapping error numbers to class
// names; names match in any case, as DuplicateValue and ROWCHANGED show, while a name that is no
// class leaves the number unclassed.
TEST(DbErrors, ClassesBySectionOfTheServerKind) {
    hdtest::TempFolder dir;
    hdtest::ScopedRegistry reg;
    // Every lookup below reads its .ini files from this temporary folder, set as the install
    // directory.
    reg.install_dir(dir.path());
    hdtest::write_text(dir.file("tressd.ini"),
                       "[SQL Anywhere]\n-193=DuplicateValue\n-198=foreignkey\n-3=rowchanged\n0=rowchanged\n"
                       "[PostgreSQL]\n23505=duplicatevalue\n-3=ROWCHANGED\n-4=something else\n");
    struct Case {
        const char* tressa;  // "" no tressa.ini
        long code;
        db_error_class expected;
        const char* message;
    } cases[] = {
        {"", -193, db_error_class::duplicatevalue, kExists},  // no DBServer: [SQL Anywhere]
        {"", -198, db_error_class::foreignkey, kReferenced},
        {"", -3, db_error_class::rowchanged, kRowChanged},
        {"", 0, db_error_class::rowchanged, kRowChanged},      // code 0 is a key like any other
        {"", 23505, db_error_class::none, ""},                 // another kind's number
        {"[Application]\nDBServer=PostgreSQL\n", 23505, db_error_class::duplicatevalue, kExists},
        {"[Application]\ndbserver=postgresql\n", -3, db_error_class::rowchanged, kRowChanged},
        {"[Application]\nDBServer=PostgreSQL\n", -193, db_error_class::none, ""},
        {"[Application]\nDBServer=PostgreSQL\n", -4, db_error_class::none, ""},  // not a class
        {"[Application]\nDBServer=SQLite\n", -3, db_error_class::none, ""},      // no such section
    };
    // tressa.ini is removed before each case so one case's DBServer never carries into the next;
    // each call reads the files afresh, since the answer follows every rewrite.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tressa) + std::to_string(c.code));
        std::filesystem::remove(dir.file("tressa.ini"));
        if (*c.tressa) hdtest::write_text(dir.file("tressa.ini"), c.tressa);
        // Class and message go together: with no tressa.ini the default section is read, a kind's
        // section ignores the other kind's numbers, and a kind with no section classes nothing.
        EXPECT_EQ(config::db_error_class_of(c.code), c.expected);
        EXPECT_EQ(config::db_error_message(c.code), c.message);
    }

    // Texts from language.ini; a blank one keeps the default.
    hdtest::write_text(dir.file("language.ini"),
                       "[common dialogs]\nunabletoupdate=Someone else saved it first.\nalreadyexists=  \n");
    // A language.ini entry replaces the default text; one holding only blanks keeps the default,
    // and the none class has no text at all.
    EXPECT_EQ(config::db_error_text(db_error_class::rowchanged), "Someone else saved it first.");
    EXPECT_EQ(config::db_error_text(db_error_class::duplicatevalue), kExists);
    EXPECT_EQ(config::db_error_text(db_error_class::none), "");

    // With tressd.ini gone, even -3, classed above, maps to none.
    std::filesystem::remove(dir.file("tressd.ini"));
    EXPECT_EQ(config::db_error_class_of(-3), db_error_class::none) << "no tressd.ini";
}

// The shipped tressd.ini classes the engine's row-changed code for every
// server kind this system runs on.
TEST(DbErrors, ShippedFileClassesTheEnginesRowChange) {
    hdtest::TempFolder dir;
    hdtest::ScopedRegistry reg;
    reg.install_dir(dir.path());
    // The shipped text is written as is, and both kinds must class the engine's own row-changed
    // code.
    hdtest::write_text(dir.file("tressd.ini"), config::tressd_ini_text());
    for (const char* kind : {"SQLite", "PostgreSQL"}) {
        SCOPED_TRACE(kind);
        hdtest::write_text(dir.file("tressa.ini"), std::string("[Application]\nDBServer=") + kind + "\n");
        EXPECT_EQ(config::db_error_class_of(platform::db::kRowChangedCode), db_error_class::rowchanged);
    }
}

TEST(DbErrors, NextStampIsAlwaysAfterTheOneRead) {
    using platform::DateTime;
    using platform::Value;
    const DateTime now{{2026, 3, 10}, {14, 0, 0, 0}};
    struct Case {
        Value previous;
        const char* expected;
    } cases[] = {
        {Value(), "2026-03-10 14:00:00"},                                              // a new row
        {Value(DateTime{{2026, 3, 10}, {13, 59, 59, 0}}), "2026-03-10 14:00:00"},     // earlier: now
        {Value(DateTime{{2026, 3, 10}, {14, 0, 0, 0}}), "2026-03-10 14:00:01"},       // the same second
        {Value(DateTime{{2026, 3, 10}, {14, 0, 0, 500000}}), "2026-03-10 14:00:01"},  // a fraction read
        {Value(DateTime{{2026, 3, 10}, {23, 59, 59, 0}}), "2026-03-11 00:00:00"},     // a clock behind
        {Value("not a date"), "2026-03-10 14:00:00"},
    };
    // A missing or non-date previous stamp yields now; one at or after now's second yields that
    // second plus one with fractions dropped, so a stamp late in the day rolls over to the next
    // midnight.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous.to_text());
        EXPECT_EQ(nv_datetime::of_nextstamp(c.previous, now).to_text(), c.expected);
    }
}

}  // namespace
