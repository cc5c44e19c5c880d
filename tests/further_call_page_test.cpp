// The further-call page (Pelto.nv_mnt_additional_call) and the further-call
// details page (Pelto.nv_additional_call_details) on a demo install: forms
// per user, saves, deletions, rights and bad numbers, read back from the
// database.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/nv_datetime.h"
#include "config/schema/schema.h"
#include "further_calls_test_util.h"
#include "platform/dw/html/html.h"

// Tests the further-call page and its read-only details page by driving them as a browser would
// and then reading the rows they leave in the database. The fixture builds the newline-separated
// argument strings each page takes. It opens a form, takes the form context from the answer and
// posts fields back under that context as "Update" or "DeleteRow". Each case then compares the
// stored row, the counter or the answer text with the expected values. This line itself sets the
// AddressSanitizer default options for the test binary.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

using namespace hdtest;

// Progid of the page under test; request sends each call of page() here.
constexpr const char* kPage = "Pelto.nv_mnt_additional_call";
// Progid of the read-only details page; only the details tests near the end request it.
constexpr const char* kDetails = "Pelto.nv_additional_call_details";

// Arguments for a new entry: four newline-separated fields in the order call, connection, user,
// offset in minutes. With the defaults, add_args(7) gives "7\n" + kTechConn + "\n" + kTech +
// "\n0". BadNumbersAreRefused shows that three fields, instead of four, answer "SessionEnded".
std::string add_args(long call, int user = kTech, int conn = kTechConn, int tz = 0) {
    return std::to_string(call) + "\n" + std::to_string(conn) + "\n" + std::to_string(user) + "\n" +
           std::to_string(tz);
}
// Arguments for a stored entry: five fields, the entry number second, then connection, user and
// offset as in add_args. A sixth field appended to these answers "SessionEnded".
std::string edit_args(long call, const std::string& entry, int user = kTech, int conn = kTechConn, int tz = 0) {
    return std::to_string(call) + "\n" + entry + "\n" + std::to_string(conn) + "\n" + std::to_string(user) + "\n" +
           std::to_string(tz);
}
// Arguments for the details page: four fields with the user before the connection, the reverse of
// the two builders above.
std::string details_args(const std::string& entry, int user = kTech, int conn = kTechConn, int tz = 0) {
    return entry + "\n" + std::to_string(user) + "\n" + std::to_string(conn) + "\n" + std::to_string(tz);
}

// Parameterized fixture: every TEST_P below runs once for each parameter of the instantiation at
// the end of the file, on the demo data prepared by FurtherCallsTest.
class FurtherCallPage : public FurtherCallsTest {
protected:
    // The demo's calls are logged days before today; the cases post fixed
    // dates of early 2026, which a save refuses before the call's logging.
    void SetUp() override {
        // The base SetUp runs first so that db() and the demo rows exist before they are changed.
        FurtherCallsTest::SetUp();
        // Moves every dated call to 2020-01-01 08:00, so that the 2026 dates the cases post fall
        // after the call's logging. Calls whose date is NULL stay NULL.
        db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2020-01-01 08:00:00' WHERE DATE_LOGGED IS NOT NULL");
    }
    // An open call of the bakery (customer 1) with further calls, and its first.
    long open_call() {
        // The lowest matching call number. The subquery makes sure that the call already has at
        // least one further call to edit.
        return number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND CUST_NO = 1 AND CALL_NO IN "
                      "(SELECT CALL_NO FROM ADDITIONAL_CALLS)");
    }
    // The call's first further call with a duration (a technician's).
    long first_entry(long call) {
        // CALL_DURATION > 0 skips entries without a duration. A customer's entry is saved with 0,
        // as CustomerAddsOnHisOwnCallOnly shows.
        return number("SELECT MIN(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_DURATION > 0 AND CALL_NO = " +
                      std::to_string(call));
    }
    // An empty action opens the form. "Update" and "DeleteRow" post the context string given in
    // ctx. NoEditIsLost passes its own binding names for its two users' requests.
    std::string page(const std::string& args, const std::string& action = "", const std::string& ctx = "",
                     const char* binding = "s") {
        return request(kPage, args, action, ctx, binding);
    }
    // Opens the form and posts it back with a browser part.
    std::string save(const std::string& args, const std::string& part, const char* binding = "s") {
        // An empty context means the answer held no form, for example a refusal. The case is then
        // marked failed, and the post goes out with an empty context.
        const std::string ctx = context_of(page(args, "", "", binding));
        EXPECT_FALSE(ctx.empty());
        // The post body is the context, then "|row=1&", then url-encoded fields named with the
        // suffix _0. For example, save(args, "comments_0=x") posts ctx + "|row=1&comments_0=x".
        return page(args, "Update", ctx + "|row=1&" + part, binding);
    }
    // Reads one column of one entry as text. A NULL reads as "", and date=true reads the value as
    // a date text such as "2026-03-10 14:00:00".
    std::string entry_value(long entry, const char* column, bool date = false) {
        return text(std::string("SELECT ") + column + " FROM ADDITIONAL_CALLS WHERE ADDITIONAL_CALL_NO = " +
                        std::to_string(entry),
                    date);
    }
    // Counts the rows of all calls, not only the call under test, so any stray write shows up.
    long entries() { return number("SELECT COUNT(*) FROM ADDITIONAL_CALLS"); }
    // The call's logging time moved by seconds, to the minute, as a browser posts it.
    std::string call_minute(long call, long seconds) {
        // Reads the call's logging time, parses it and shifts it by the given seconds with
        // of_relativedatetime.
        const platform::Value at =
            nv_datetime::of_relativedatetime(platform::Value(platform::parse_datetime(text(
                "SELECT DATE_LOGGED FROM LOGGED_CALLS WHERE CALL_NO = " + std::to_string(call), true)).value()),
                                             seconds);
        std::string t = at.to_text();
        // Keeps the date (10 characters) and hh:mm (5 characters from index 11), joined by an
        // encoded space. With the SetUp time and -3600 seconds, this gives "2020-01-01%2007:00".
        return t.substr(0, 10) + "%20" + t.substr(11, 5);
    }
};

// Runs once, without the fixture. It checks that each component's first members appear in the
// listed order and that the base's members start directly after its last own member.
TEST(FurtherCallComponents, MembersFollowTheInterfaceOrder) {
    struct Case {
        const char* progid;
        std::vector<const char*> first;
        const char* last_own;
    } cases[] = {
        {"Pelto.nv_mnt_additional_call",
         {"ii_accessoption", "success", "failure", "is_default_library_list", "il_logged_by", "is_durationformat",
          "ii_user_type", "is_ini", "il_call_no", "il_timezoneoffset", "is_browsername", "ib_new_call", "onetripex",
          "of_translate", "of_setdefaults"},
         "of_iscallopen"},
        {"Pelto.nv_additional_call_details",
         {"ii_accessoption", "success", "failure", "is_default_library_list", "il_logged_by", "is_durationformat",
          "ii_user_type", "is_ini", "il_call_no", "onetripex", "of_translate", "of_gettitle", "of_gettabsjava",
          "of_iscallopen", "of_gettabs"},
         "of_gettabs"},
        {"Pelto.nv_call_activity",
         {"ii_accessoption", "success", "failure", "is_default_library_list", "ii_user_type", "il_cust_no",
          "il_call_no", "il_additional_call_no", "il_user_id", "is_ini", "is_durationformat", "is_rights",
          "is_browsername", "onetripex", "of_translate", "of_getupdatestartjavascript"},
         "of_getmandatoryjavascript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progid);
        platform::automation::Component page;
        // An ASSERT inside the loop ends the whole test at the first component that cannot be
        // created, and skips the components after it.
        ASSERT_EQ(calls_client().create(c.progid, page), 0) << calls_client().last_error();
        const std::vector<std::string> names = member_names(*page.type_info());
        // names.at throws if the component lists fewer members than the case expects, which also
        // fails the test.
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(names.at(i), c.first[i]) << i;
        // Gives the index of the name, or names.size() when the name is missing.
        auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
        // The base's "generate" must come at the index right after last_own. For the details page,
        // last_own is also the last expected first member.
        EXPECT_EQ(at(c.last_own) + 1, at("generate")) << "the base's functions follow";
    }
}

TEST_P(FurtherCallPage, NewFormPerUserType) {
    const long call = open_call();
    const std::string tech = page(add_args(call));
    // rfind with position 0 is a starts-with test: the technician's form must begin with a
    // newline.
    ASSERT_EQ(tech.rfind("\n", 0), 0u) << tech.substr(0, 300);
    for (const char* input : {"date_logged", "cc_hours", "cc_mins", "cc_secs", "user_name", "comments"})
        EXPECT_TRUE(has_input(tech, input)) << input;
    // Under the demo's duration format the duration is entered in hours, minutes and seconds. The
    // single seconds field must then be absent.
    EXPECT_FALSE(has_input(tech, "call_duration")) << "hh:mm:ss: the seconds field is removed";
    EXPECT_TRUE(has(tech, "Log Additional Call"));
    EXPECT_TRUE(has(tech, "CB_SUBMIT"));
    EXPECT_FALSE(has(tech, "CB_DELETE")) << "nothing to delete yet";
    EXPECT_TRUE(has(tech, "(Not Assigned)"));
    EXPECT_TRUE(has(tech, "function hd_addcall_technician_submit"));
    // Page data written for the page's script marks this form as a technician's.
    EXPECT_TRUE(has(tech, "\"technician\":true"));

    // The customer's form draws only the comments field and none of the technician's scripts.
    const std::string customer = page(add_args(call, kCustomer, kCustomerConn));
    EXPECT_TRUE(has_input(customer, "comments"));
    for (const char* input : {"date_logged", "cc_hours", "user_name", "call_duration"})
        EXPECT_FALSE(has_input(customer, input)) << input;
    EXPECT_TRUE(has(customer, "function dwClient_OnSubmit"));
    for (const char* absent : {"function hd_addcall_technician_submit", "function Stopwatch", "function f_setfocus", "maintenancemenu",
                               "qvCallActivity.asp"})
        EXPECT_FALSE(has(customer, absent)) << absent;

    // The "Standard" format replaces the three parts with the single call_duration field and
    // removes the stopwatch button.
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'Standard'");
    const std::string standard = page(add_args(call));
    EXPECT_TRUE(has_input(standard, "call_duration"));
    EXPECT_FALSE(has_input(standard, "cc_hours"));
    EXPECT_FALSE(has(standard, "cb_stopwatch"));
}

// Settings that cannot be read give no form: one made with defaults would
// show, and save, the duration in a format the site does not use.
TEST_P(FurtherCallPage, UnreadableSettingsGiveNoNewForm) {
    const long call = open_call();
    // The Standard format is set first, so a form built from defaults would differ from what the
    // site uses.
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'Standard'");
    // Renaming the column makes the settings unreadable.
    db().exec("ALTER TABLE SYSPARAMS RENAME COLUMN RECORD_CALL_ACTIVITY TO RECORD_ACTIVITY_GONE");
    const struct {
        int user, conn;
    } cases[] = {{kTech, kTechConn}, {kCustomer, kCustomerConn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Both user types must get the message page with a link back to the call's list of further
        // calls instead of a form.
        const std::string form = page(add_args(call, c.user, c.conn));
        EXPECT_TRUE(message_page(form, "The new further call could not be prepared.",
                                 "qvListAdditionalCalls.asp?call_no=" + std::to_string(call)))
            << form.substr(0, 300);
    }
}

// A technician's new entry: the number from the counter, the date moved back
// by the browser's offset, the duration in seconds, the assignee's code.
TEST_P(FurtherCallPage, TechnicianAddsAFurtherCall) {
    const long call = open_call();
    // Each stored date is the typed date plus offset_minutes. For example, -120 turns 2026-03-10
    // 00:30 into 2026-03-09 22:30, and 300 turns 23:00 into 04:00 the next day.
    struct Case {
        int offset_minutes;
        const char* typed;
        const char* stored;
        const char* assignee;  // posted user_name
        const char* assigned;  // stored ASSIGNED_TO ("" null)
    } cases[] = {
        {0, "2026-03-10 14:00:00", "2026-03-10 14:00:00", "2", "2"},
        {-60, "2026-03-10 10:00:00", "2026-03-10 09:00:00", "-1", ""},
        {-120, "2026-03-10 00:30:00", "2026-03-09 22:30:00", "1", "1"},
        {300, "2026-03-10 23:00:00", "2026-03-11 04:00:00", "-1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The new entry takes the counter's next value. The counter must afterwards hold exactly
        // that number.
        const long expected = counter("additional_calls") + 1;
        const std::string args = add_args(call, kTech, kTechConn, c.offset_minutes);
        const std::string result =
            save(args, std::string("date_logged_0=") + c.typed + "&cc_hours_0=1&cc_mins_0=2&cc_secs_0=5&user_name_0=" +
                           c.assignee + "&comments_0=Rang%20back");
        // A new entry's save answers the page again, whereas a stored entry's save answers "".
        EXPECT_TRUE(has(result, "dwClient_dataForm")) << "a new entry's save shows the page: " << result.substr(0, 300);
        EXPECT_TRUE(has(result, "Rang back"));
        EXPECT_EQ(counter("additional_calls"), expected);
        EXPECT_EQ(entry_value(expected, "CALL_NO"), std::to_string(call));
        EXPECT_EQ(entry_value(expected, "LOGGED_BY"), std::to_string(kTech));
        EXPECT_EQ(entry_value(expected, "DATE_LOGGED", true), c.stored);
        EXPECT_EQ(entry_value(expected, "CALL_DURATION"), "3725") << "1:02:05 in seconds";
        EXPECT_EQ(entry_value(expected, "ASSIGNED_TO"), c.assigned);
        EXPECT_EQ(entry_value(expected, "WEB_ADDITIONAL_CALL"), "1");
        EXPECT_EQ(entry_value(expected, "COMMENTS"), "Rang back");
    }
}

// Every duration format: the duration the form draws is the one saved, as
// typed; what the browser posts for a field the form does not draw (the
// other format's) is never taken. "Standard" in any letter case is the
// standard format; any other value, NULL included, hours, minutes and seconds.
TEST_P(FurtherCallPage, EveryDurationFormatSavesTheDurationTyped) {
    const long call = open_call();
    const long entry = first_entry(call);
    const std::string edit = edit_args(call, std::to_string(entry));
    const char* date = "date_logged_0=2026-03-10%2010:00:00&";
    // kDurationFormats lists SQL values for SYSTEM_DURATIONFORMAT, each marked as standard or not.
    for (const auto& f : hdtest::kDurationFormats) {
        SCOPED_TRACE(f.sql);
        db().exec(std::string("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = ") + f.sql);
        const std::string form = page(add_args(call));
        EXPECT_EQ(has_input(form, "call_duration"), f.standard);
        EXPECT_EQ(has_input(form, "cc_hours"), !f.standard);
        EXPECT_EQ(has(form, "( hh:mm:ss )"), !f.standard) << "the format hint goes with the parts";
        EXPECT_TRUE(has(form, f.standard ? "\"standard\":true" : "\"standard\":false"));

        // A new entry: 120 typed, with the other format's fields posted beside it.
        const long added = counter("additional_calls") + 1;
        // Both branches store 120. Standard posts 120 seconds beside parts worth 8 seconds, and
        // the parts format posts 0:02:00 beside call_duration=8. The 8 must never be taken.
        const std::string part = f.standard ? "call_duration_0=120&cc_hours_0=0&cc_mins_0=0&cc_secs_0=8"
                                            : "cc_hours_0=0&cc_mins_0=2&cc_secs_0=0&call_duration_0=8";
        EXPECT_TRUE(has(save(add_args(call), date + part), "dwClient_dataForm"));
        EXPECT_EQ(entry_value(added, "CALL_DURATION"), "120");

        // A stored entry: saved untouched it keeps its duration; a typed one replaces it.
        const char* stored = f.standard ? "120" : "3725";
        db().exec(std::string("UPDATE ADDITIONAL_CALLS SET CALL_DURATION = ") + stored +
                  " WHERE ADDITIONAL_CALL_NO = " + std::to_string(entry));
        // Only the comment is posted. The duration must come out exactly as stored, and the save
        // answers "".
        EXPECT_EQ(save(edit, "comments_0=Untouched"), "");
        EXPECT_EQ(entry_value(entry, "CALL_DURATION"), stored);
        EXPECT_EQ(save(edit, f.standard ? "call_duration_0=300&cc_mins_0=9" : "cc_mins_0=10&call_duration_0=300"),
                  "");
        // Standard stores the posted 300 and ignores cc_mins. For the parts format, the stored
        // 3725 is 1:02:05. Posting 10 minutes gives 1:10:05 = 3600 + 600 + 5 = 4205, so the
        // unposted hours and seconds keep their stored values.
        EXPECT_EQ(entry_value(entry, "CALL_DURATION"), f.standard ? "300" : "4205");

        // What the script refuses, the server refuses: no duration above 0, no whole number.
        for (const char* bad : {"call_duration_0=0", "call_duration_0=-5", "call_duration_0=1.5",
                                "!call_duration_0=", "cc_hours_0=0&cc_mins_0=0&cc_secs_0=0"}) {
            SCOPED_TRACE(bad);
            // Each bad value is tried only under its own format: call_duration values under
            // Standard, the parts under hh:mm:ss.
            if (f.standard != (std::string(bad).find("call_duration") != std::string::npos)) continue;
            const std::string before = entry_value(entry, "CALL_DURATION");
            // A refused save answers text that is not empty, and the stored duration stays as read
            // just before.
            EXPECT_NE(save(edit, bad), "");
            EXPECT_EQ(entry_value(entry, "CALL_DURATION"), before);
        }
    }
}

// Edits go by the entry's stored values: a date the user left alone is
// never shifted, a changed one is; a save or a delete answers "".
TEST_P(FurtherCallPage, TechnicianEditsAndDeletesAFurtherCall) {
    const long call = open_call();
    const long entry = first_entry(call);
    // The browser offset is -120 minutes, so typed dates are stored two hours earlier.
    const std::string args = edit_args(call, std::to_string(entry), kTech, kTechConn, -120);
    const std::string logged = entry_value(entry, "DATE_LOGGED", true);
    const std::string form = page(args);
    EXPECT_TRUE(has(form, "CB_DELETE"));
    // The link is written HTML-escaped, hence &amp; between its parameters.
    EXPECT_TRUE(has(form, "qvCallActivity.asp?activity_id=0&amp;call_no=" + std::to_string(call) +
                              "&amp;additional_call_no=" + std::to_string(entry)))
        << "technicians are offered the activity page";

    EXPECT_EQ(save(args, "comments_0=Edited"), "");
    EXPECT_EQ(entry_value(entry, "COMMENTS"), "Edited");
    // The form shows the stored date moved by the offset. Posting without a date field must not
    // shift the stored date by the offset again.
    EXPECT_EQ(entry_value(entry, "DATE_LOGGED", true), logged) << "an untouched date is not shifted";

    EXPECT_EQ(save(args, "date_logged_0=2026-03-10%2000:30:00&cc_mins_0=10"), "");
    // The typed 2026-03-10 00:30 plus -120 minutes is stored as 22:30 the day before.
    EXPECT_EQ(entry_value(entry, "DATE_LOGGED", true), "2026-03-09 22:30:00");
    // 10 minutes × 60 = 600 seconds.
    EXPECT_EQ(entry_value(entry, "CALL_DURATION"), "600");

    const long before = entries();
    // The form is read again before the delete, because the saves above changed the row. A delete
    // under an older form is refused, as AFailedDeleteIsReported shows.
    const std::string ctx = context_of(page(args));
    EXPECT_EQ(page(args, "DeleteRow", ctx + "|row=1"), "");
    EXPECT_EQ(entries(), before - 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM ADDITIONAL_CALLS WHERE ADDITIONAL_CALL_NO = " + std::to_string(entry)), 0);
    // Opening the deleted entry answers "CallNotFound", like any entry that does not exist.
    EXPECT_EQ(page(args), "CallNotFound") << "a deleted entry is gone";
}

TEST_P(FurtherCallPage, CustomerAddsOnHisOwnCallOnly) {
    const long call = open_call();
    const long expected = counter("additional_calls") + 1;
    const std::string args = add_args(call, kCustomer, kCustomerConn, -60);
    const std::string before = utc_now(), local_before = local_now();
    // The customer's form does not draw user_name and date_logged. The two fields are posted
    // anyway and must be ignored.
    const std::string result = save(args, "comments_0=Any%20news%3F&user_name_0=1&date_logged_0=2020-01-01");
    EXPECT_TRUE(has(result, "dwClient_dataForm")) << result.substr(0, 300);
    EXPECT_EQ(entry_value(expected, "CALL_NO"), std::to_string(call));
    EXPECT_EQ(entry_value(expected, "LOGGED_BY"), std::to_string(kCustomer));
    EXPECT_EQ(entry_value(expected, "COMMENTS"), "Any news?");
    EXPECT_EQ(entry_value(expected, "CALL_DURATION"), "0");
    EXPECT_EQ(entry_value(expected, "ASSIGNED_TO"), "") << "a customer assigns nobody";
    EXPECT_EQ(entry_value(expected, "WEB_ADDITIONAL_CALL"), "1");
    const std::string logged = entry_value(expected, "DATE_LOGGED", true);
    // This is a string comparison of the dates. The stored date is at least the server's local
    // date from before the save, without the -60 offset.
    EXPECT_GE(logged, local_before.substr(0, 10)) << "the server's today, unshifted";

    // The saved entry shown again cannot be changed by the customer.
    // (The new-entry address takes new entries only; a stored entry's address refuses customers.)
    const std::string changed = page(args, "Update", context_of(result) + "|row=1&comments_0=Rewritten");
    EXPECT_EQ(entry_value(expected, "COMMENTS"), "Any news?");
    EXPECT_TRUE(has(changed, "belongs to another record")) << changed.substr(0, 300);
}

// Who may do what: a technician with EDITCALLDETAILS on an open call adds,
// changes and deletes; a customer only adds, only with
// DISPLAY_ADDITIONAL_CALLS 1, only on an open call of his own that he sees.
TEST_P(FurtherCallPage, RightsPerActionAndCall) {
    const long call = open_call();
    const long entry = first_entry(call);
    const long closed = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 1 AND CUST_NO = 1");
    const long foreign = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND CUST_NO = 2 AND "
                                "LOGGED_BY <> 4");
    std::string no_edit = config::technician_rights();
    // Clears the character at index 102 of the technician rights string, which the comment names
    // as EDITCALLDETAILS.
    no_edit[102] = '0';  // EDITCALLDETAILS
    std::string customer_no_open = config::customer_rights();
    // Clears the character at index 0 of the customer rights string, which the comment names as
    // access to open calls.
    customer_no_open[0] = '0';  // open calls
    enum Outcome { Form, Saved, Refused, NotFound };
    struct Case {
        const char* why;
        std::string sql;  // run first
        std::string args;
        const char* action;  // "" open, "Update" a new entry's save, "DeleteRow"
        Outcome outcome;
    } cases[] = {
        {"a technician adds", "", add_args(call), "Update", Saved},
        {"a technician without the right", "UPDATE PROFILES SET ACCESS_RIGHTS = '" + no_edit + "' WHERE PROFILE_NO = 1",
         add_args(call), "", Refused},
        {"a technician without the right deletes", "UPDATE PROFILES SET ACCESS_RIGHTS = '" + no_edit +
         "' WHERE PROFILE_NO = 1", edit_args(call, std::to_string(entry)), "DeleteRow", Refused},
        {"a technician on a closed call", "", add_args(closed), "", Refused},
        {"a customer adds", "", add_args(call, kCustomer, kCustomerConn), "Update", Saved},
        {"a customer with further calls hidden", "UPDATE SYSPARAMS SET DISPLAY_ADDITIONAL_CALLS = 0",
         add_args(call, kCustomer, kCustomerConn), "", Refused},
        {"a customer with the setting 2", "UPDATE SYSPARAMS SET DISPLAY_ADDITIONAL_CALLS = 2",
         add_args(call, kCustomer, kCustomerConn), "", Refused},
        {"a customer opens a stored entry", "", edit_args(call, std::to_string(entry), kCustomer, kCustomerConn), "",
         Refused},
        {"a customer deletes", "", edit_args(call, std::to_string(entry), kCustomer, kCustomerConn), "DeleteRow",
         Refused},
        {"a customer on a closed call", "", add_args(closed, kCustomer, kCustomerConn), "", Refused},
        {"a customer on another customer's call", "", add_args(foreign, kCustomer, kCustomerConn), "", NotFound},
        {"a customer on his firm's call he may not see", "", add_args(foreign, kOtherCustomer, kOtherCustomerConn), "",
         NotFound},
        {"a customer without access to open calls",
         "UPDATE PROFILES SET ACCESS_RIGHTS = '" + customer_no_open + "' WHERE PROFILE_NO = 2",
         add_args(call, kCustomer, kCustomerConn), "", NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Rights and the display setting are reset before each case, because a case's SQL would
        // otherwise still hold for the cases after it.
        db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + config::technician_rights() + "' WHERE PROFILE_NO = 1");
        db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + config::customer_rights() + "' WHERE PROFILE_NO = 2");
        db().exec("UPDATE SYSPARAMS SET DISPLAY_ADDITIONAL_CALLS = 1");
        // The form is made while allowed; the right is taken away before the post.
        const bool posting = *c.action != '\0';
        std::string form = posting ? page(c.args) : "";
        if (!c.sql.empty()) db().exec(c.sql);
        const long before = entries();
        std::string result;
        if (!posting) result = page(c.args);
        else if (std::string(c.action) == "DeleteRow") result = page(c.args, "DeleteRow", context_of(form) + "|row=1");
        else result = page(c.args, "Update", context_of(form) + "|row=1&comments_0=x&date_logged_0=2026-01-01%2010:00&cc_secs_0=5");
        switch (c.outcome) {
            case Saved: EXPECT_EQ(entries(), before + 1) << result.substr(0, 300); break;
            case Form: EXPECT_TRUE(has(result, "dwClient_dataForm")) << result.substr(0, 300); break;
            case Refused:
                EXPECT_FALSE(has(result, "dwClient_dataForm")) << result.substr(0, 300);
                // A refusal may name missing rights or the closed call. Either text is accepted.
                EXPECT_TRUE(has(result, "Insufficient Rights") || has(result, "closed")) << result.substr(0, 300);
                EXPECT_EQ(entries(), before);
                break;
            case NotFound:
                // A call the user may not see must answer exactly "CallNotFound". Nothing may be
                // written either.
                EXPECT_EQ(result, "CallNotFound");
                EXPECT_EQ(entries(), before);
                break;
        }
    }
}

TEST_P(FurtherCallPage, BadNumbersAreRefused) {
    const long call = open_call();
    const long entry = first_entry(call);
    const long other = number("SELECT MIN(CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO <> " + std::to_string(call));
    // The entry of another call must not be reachable under this call's number, nor this call's
    // entry under the other's number.
    const long other_entry = first_entry(other);
    const std::string conn = std::to_string(kTechConn);
    struct Case {
        std::string args;
        const char* want;
        const char* why;
    } cases[] = {
        {edit_args(call, std::to_string(other_entry)), "CallNotFound", "a further call of another call"},
        {edit_args(other, std::to_string(entry)), "CallNotFound", "the same, the other way round"},
        {edit_args(call, "-3"), "CallNotFound", "negative"},
        {edit_args(call, "abc"), "CallNotFound", "not a number"},
        {edit_args(call, "0"), "CallNotFound", "zero"},
        {edit_args(call, "999999"), "CallNotFound", "no such further call"},
        {edit_args(call, std::to_string(entry) + "x"), "CallNotFound", "trailing text"},
        {add_args(999999), "CallNotFound", "no such call"},
        {add_args(-4), "CallNotFound", "a negative call"},
        {"x\n" + conn + "\n1\n0", "CallNotFound", "a call that is no number"},
        {std::to_string(call) + "\n" + conn + "\n1", "SessionEnded", "three fields"},
        {edit_args(call, std::to_string(entry)) + "\n0", "SessionEnded", "six fields"},
        {"", "SessionEnded", "empty"},
        {add_args(call, kCustomer, kTechConn), "SessionEnded", "another user's connection"},
    };
    const long before = entries();
    // Only openings are requested. The count check after the loop covers all cases at once.
    for (const Case& c : cases) EXPECT_EQ(page(c.args), c.want) << c.why;
    EXPECT_EQ(entries(), before);
}

TEST_P(FurtherCallPage, RefusedSavesWriteNothing) {
    const long call = open_call();
    const long entry = first_entry(call);
    struct Case {
        const char* why;
        std::string args;
        std::string part;
        // The defaults let a case leave out the SQL and the expected message text.
        std::string sql = "";   // run between form and post
        std::string says = "";  // what the refusal says, when it names a field
    } cases[] = {
        // The date rules of the page's script: not after now, after the call's logging, to the minute.
        {"a date in the future", add_args(call), "date_logged_0=2099-01-01%2010:00&cc_secs_0=5", "",
         "Date Logged cannot be greater than current date"},
        {"a date before the call's", add_args(call), "date_logged_0=1990-01-01%2010:00&cc_secs_0=5", "",
         "Date Logged must be greater than the Date Logged of the initial call."},
        {"the call's own minute", add_args(call), "date_logged_0=" + call_minute(call, 0) + "&cc_secs_0=5", "",
         "Time Logged must be greater than the Time Logged of the initial call."},
        {"the call's own minute in a browser an hour behind", add_args(call, kTech, kTechConn, 60),
         "date_logged_0=" + call_minute(call, -3600) + "&cc_secs_0=5", "",
         "Time Logged must be greater than the Time Logged of the initial call."},
        {"a duration of 0", add_args(call), "date_logged_0=2026-01-01%2010:00&cc_hours_0=0&cc_mins_0=0&cc_secs_0=0", ""},
        {"minutes out of range", add_args(call), "date_logged_0=2026-01-01%2010:00&cc_mins_0=75", "",
         "Invalid &#39;Call Duration&#39;"},
        {"hours out of range", add_args(call), "date_logged_0=2026-01-01%2010:00&cc_hours_0=100", "",
         "Invalid &#39;Call Duration&#39;"},
        {"no key counter", add_args(call), "date_logged_0=2026-01-01%2010:00&cc_secs_0=5",
         "DELETE FROM NEXT_ID WHERE TABLE_NAME = 'additional_calls'"},
        {"an assignee never offered", add_args(call), "date_logged_0=2026-01-01%2010:00&cc_secs_0=5&user_name_0=3", ""},
        {"a comment over the bound of long texts", add_args(call),
         "date_logged_0=2026-01-01%2010:00&cc_secs_0=5&comments_0=" + std::string(65537, 'c'), "",
         "&#39;Comments&#39; takes at most 65536 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const long before = entries();
        const std::string ctx = context_of(page(c.args));
        // The SQL runs only after the form has been read, so the form itself is built normally.
        if (!c.sql.empty()) db().exec(c.sql);
        const std::string result = page(c.args, "Update", ctx + "|row=1&" + c.part);
        EXPECT_EQ(entries(), before);
        EXPECT_NE(result, "");
        // Every refusal here answers the form again with the message in front of it. It never
        // answers a bare error.
        EXPECT_TRUE(has(result, "dwClient_dataForm")) << "the error stands in front of the form";
        if (!c.says.empty()) EXPECT_TRUE(has(result, c.says)) << result.substr(0, result.find("dwClient_dataForm"));
    }
    // An existing entry's duration out of range leaves it as it was.
    const std::string args = edit_args(call, std::to_string(entry));
    const std::string duration = entry_value(entry, "CALL_DURATION");
    // 60 seconds is out of range for the seconds part. The stored entry's duration must stay as
    // read.
    EXPECT_NE(save(args, "cc_secs_0=60"), "");
    EXPECT_EQ(entry_value(entry, "CALL_DURATION"), duration);
}

// A save the server refuses shows the form again as posted, the message at
// its head: the typed comment (escaped), the duration's parts and the date.
TEST_P(FurtherCallPage, ARefusedSaveShowsWhatWasTyped) {
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'hh:mm:ss'");
    const long call = open_call();
    // posted is the url-encoded form of odd. The apostrophe is sent as it stands.
    const std::string odd = "<b>R&D</b> \"it's\"", posted = "%3Cb%3ER%26D%3C%2Fb%3E%20%22it's%22";
    struct Case {
        std::string args, part, refusal;
    } cases[] = {
        {add_args(call, kTech, kTechConn, -120),
         "date_logged_0=2099-01-01%2010:00&cc_mins_0=7&cc_secs_0=5&comments_0=" + posted,
         "Date Logged cannot be greater than current date"},
        {add_args(call, kTech, kTechConn, -120), "date_logged_0=2026-01-01%2010:00&cc_mins_0=75&comments_0=" + posted,
         "Invalid 'Call Duration'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        const long before = entries();
        const std::string result = save(c.args, c.part);
        EXPECT_EQ(entries(), before);
        // The refusal is expected as the escaped message in a bold paragraph with the id
        // hd_refusal, found before the form.
        const size_t head = result.find("<P id=hd_refusal><B>" + platform::dw::html_escape(c.refusal) + "</B></P>");
        ASSERT_NE(head, std::string::npos) << result.substr(0, 300);
        EXPECT_GT(result.find("dwClient_dataForm"), head) << "the form under it";
        // The comment comes back HTML-escaped, never as raw markup.
        EXPECT_TRUE(has(result, platform::dw::html_escape(odd))) << "the comment as typed";
        EXPECT_FALSE(has(result, odd));
        EXPECT_TRUE(has(result, "name=\"cc_mins_0\"")) << "the duration in its parts";
    }
    // The parts hold what was typed, and the date its browser time.
    const std::string first = save(cases[0].args, cases[0].part);
    // The typed 7 comes back as "07", zero-padded to two digits in the minutes part.
    EXPECT_TRUE(has(first, "value=\"07\" name=\"cc_mins_0\"")) << first.substr(first.find("cc_mins_0") - 200, 400);
    // The refused date is shown as typed, 2099, and not replaced by the stored one.
    EXPECT_TRUE(has(first, "2099")) << "the date as typed";
}

// A refused save shows the assignee as posted, not the one stored, and a
// new entry's stopwatch stays stopped; the form saved again unchanged but
// for its date stores the assignee chosen.
TEST_P(FurtherCallPage, ARefusedSaveKeepsTheAssigneeChosen) {
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'hh:mm:ss'");
    const long call = open_call();
    const long entry = first_entry(call);
    // Assigns the stored entry to user 2 first, so that choosing none (-1) is a change.
    db().exec("UPDATE ADDITIONAL_CALLS SET ASSIGNED_TO = 2 WHERE ADDITIONAL_CALL_NO = " + std::to_string(entry));
    struct Case {
        const char* what;
        std::string args;
        const char* chosen;  // the assignee posted
        const char* stored;
        bool new_entry;
    } cases[] = {
        {"a stored entry: SUPPORT to none", edit_args(call, std::to_string(entry)), "-1", "", false},
        {"a new entry: none to SUPPORT", add_args(call), "2", "2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long before = number("SELECT MAX(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS");
        const std::string refused =
            save(c.args, std::string("date_logged_0=2099-01-01%2010:00&cc_mins_0=7&user_name_0=") + c.chosen);
        ASSERT_TRUE(has(refused, "<P id=hd_refusal><B>Date Logged cannot be greater than current date</B></P>"))
            << refused.substr(0, 300);
        // The redrawn list must select the assignee that was posted, not the stored one.
        EXPECT_EQ(chosen_option(refused, "user_name"), c.chosen);
        const nlohmann::json data = nlohmann::json::parse(data_block_of(refused, "additional_call_data"));
        // new_call is false even for the new entry, so the refused form does not start the
        // stopwatch again.
        EXPECT_EQ(data.at("new_call"), false) << "the stopwatch is not started again";

        const std::string ctx = context_of(refused);
        // Only a valid date is posted with the refused page's context. The assignee and the 7
        // minutes must come from what that page redrew.
        const std::string again = page(c.args, "Update", ctx + "|row=1&date_logged_0=2026-01-01%2010:00");
        // A stored entry's save answers nothing; a new one's shows its page.
        EXPECT_EQ(again.empty(), !c.new_entry);
        EXPECT_FALSE(has(again, "hd_refusal")) << again.substr(0, 300);
        // The new entry takes the number after the previous maximum. The stored case checks the
        // entry it edited.
        const long saved = c.new_entry ? before + 1 : entry;
        EXPECT_EQ(number("SELECT MAX(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS"), c.new_entry ? before + 1 : before);
        EXPECT_EQ(entry_value(saved, "ASSIGNED_TO"), c.stored);
        // 7 minutes = 420 seconds, as posted in the refused save.
        EXPECT_EQ(entry_value(saved, "CALL_DURATION"), "420");
    }
}

// A failed delete answers its error with a way back, never the empty text
// that means done.
TEST_P(FurtherCallPage, AFailedDeleteIsReported) {
    const long call = open_call();
    const long entry = first_entry(call);
    const std::string args = edit_args(call, std::to_string(entry));
    const std::string ctx = context_of(page(args));
    // Changing the row after the form was read makes the delete find a row that differs from the
    // form.
    db().exec("UPDATE ADDITIONAL_CALLS SET COMMENTS = 'Changed meanwhile' WHERE ADDITIONAL_CALL_NO = " +
              std::to_string(entry));
    const std::string result = page(args, "DeleteRow", ctx + "|row=1");
    // The refusal is the changed-row message with a link back to the call's list, never the ""
    // that means done.
    EXPECT_TRUE(message_page(result, kRowChangedText, "qvListAdditionalCalls.asp?call_no=" + std::to_string(call)))
        << result.substr(0, 300);
    EXPECT_EQ(number("SELECT COUNT(*) FROM ADDITIONAL_CALLS WHERE ADDITIONAL_CALL_NO = " + std::to_string(entry)), 1);
    // A new entry has nothing to delete: refused in so many words.
    const long before = entries();
    // A new-entry form has no stored row, so its delete must be refused with its own message.
    const std::string added = page(add_args(call), "DeleteRow", context_of(page(add_args(call))) + "|row=1");
    EXPECT_TRUE(message_page(added, "Only a saved further call can be deleted.",
                             "qvListAdditionalCalls.asp?call_no=" + std::to_string(call)))
        << added.substr(0, 300);
    EXPECT_EQ(entries(), before);
}

// Two technicians open one entry; the second save is refused and the first
// edit stays, whatever offsets the browsers have.
TEST_P(FurtherCallPage, NoEditIsLost) {
    const long call = open_call();
    const long entry = first_entry(call);
    const std::string tech = edit_args(call, std::to_string(entry), kTech, kTechConn, -120);
    const std::string support = edit_args(call, std::to_string(entry), kSupport, kSupportConn, 300);
    // Two bindings and two offsets stand for two browsers with their own forms of the same entry.
    const std::string first = page(tech, "", "", "tech");
    const std::string second = page(support, "", "", "support");
    EXPECT_EQ(page(tech, "Update", context_of(first) + "|row=1&comments_0=First", "tech"), "");
    // The refusal stands in front of the form, as every error of this page does.
    const std::string refused = page(support, "Update", context_of(second) + "|row=1&comments_0=Second", "support");
    // The refusal sits right in front of the form's div, like every error of this page.
    EXPECT_TRUE(has(refused, "<P id=hd_refusal><B>" + std::string(kRowChangedText) + "</B></P><div class=\"dw\""))
        << refused.substr(0, 200);
    // The second user's typed text is drawn again, as a textarea body or as an input value.
    EXPECT_TRUE(has(refused, ">Second</textarea>") || has(refused, "value=\"Second\"")) << "what was typed";
    EXPECT_EQ(entry_value(entry, "COMMENTS"), "First");
    // A date changed on a form read with an offset still finds its row.
    const std::string again = page(support, "", "", "support");
    // The offset is 300 minutes, so the typed 12:00 is stored as 17:00. The row is matched by its
    // stored values, not by the shifted date that the form showed.
    EXPECT_EQ(page(support, "Update", context_of(again) + "|row=1&date_logged_0=2026-03-10%2012:00:00", "support"), "");
    EXPECT_EQ(entry_value(entry, "DATE_LOGGED", true), "2026-03-10 17:00:00");
    // A form of another call's entry posted to this page writes nothing.
    const long other = number("SELECT MIN(CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO <> " + std::to_string(call) +
                              " AND CALL_NO IN (SELECT CALL_NO FROM LOGGED_CALLS WHERE CALL_CLOSED = 0)");
    const long other_entry = first_entry(other);
    const std::string foreign = page(edit_args(other, std::to_string(other_entry)));
    const std::string before = entry_value(other_entry, "COMMENTS");
    // Another call's form is posted at this call's stored-entry address. The answer must not be
    // "", and neither row may change.
    EXPECT_NE(page(tech, "Update", context_of(foreign) + "|row=1&comments_0=Hijacked"), "");
    EXPECT_EQ(entry_value(other_entry, "COMMENTS"), before);
    EXPECT_EQ(entry_value(other_entry, "CALL_NO"), std::to_string(other));
    EXPECT_EQ(entry_value(entry, "COMMENTS"), "First");
    // Nor does a new entry's form made for another call, whose row has no key to compare.
    const std::string count = "SELECT COUNT(*) FROM ADDITIONAL_CALLS WHERE CALL_NO = " + std::to_string(call);
    // From here on, entries names this count and hides the fixture's entries() for the rest of the
    // test.
    const long entries = number(count);
    // The context comes from a new-entry form of the other call but is posted at this call's
    // new-entry address. No key is there to compare, so the refusal has to come from the form's
    // record.
    const std::string refused_new = page(add_args(call), "Update",
                                         context_of(page(add_args(other))) +
                                             "|row=1&date_logged_0=2026-03-10%2014:00:00&cc_mins_0=5&comments_0=Elsewhere");
    EXPECT_TRUE(has(refused_new, "The posted form belongs to another record.")) << refused_new.substr(0, 300);
    EXPECT_EQ(number(count), entries);
    // Nor a new entry's form at a stored entry's address, nor a stored entry's at the new-entry address.
    const std::string at_entry = page(edit_args(call, std::to_string(entry)), "Update",
                                      context_of(page(add_args(call))) + "|row=1&date_logged_0=2026-03-10%2014:00:00&cc_mins_0=5");
    EXPECT_TRUE(has(at_entry, "The posted form belongs to another record.")) << at_entry.substr(0, 300);
    const std::string at_new = page(add_args(call), "Update",
                                    context_of(page(edit_args(call, std::to_string(entry)))) + "|row=1&comments_0=Moved");
    EXPECT_TRUE(has(at_new, "The posted form belongs to another record.")) << at_new.substr(0, 300);
    EXPECT_EQ(number(count), entries);
    EXPECT_EQ(entry_value(entry, "COMMENTS"), "First");
}

// Comments are read and saved whole; the browser cuts only new text beyond
// 2000 characters, never a longer stored one.
TEST_P(FurtherCallPage, LongCommentsStayWhole) {
    const long call = open_call();
    const long entry = first_entry(call);
    const std::string stored(5000, 'c');
    db().exec("UPDATE ADDITIONAL_CALLS SET COMMENTS = '" + stored + "' WHERE ADDITIONAL_CALL_NO = " +
              std::to_string(entry));
    const std::string args = edit_args(call, std::to_string(entry));
    const std::string form = page(args);
    EXPECT_TRUE(has(form, stored));
    // The stored comment is longer than 2000 characters, and the browser limit becomes its length,
    // 5000, so the text is not cut.
    EXPECT_TRUE(has(form, "\"comments_limit\":5000"));
    // A save that posts only seconds must keep all 5000 stored characters.
    EXPECT_EQ(save(args, "cc_secs_0=30"), "");
    EXPECT_EQ(entry_value(entry, "COMMENTS"), stored);
    // A new entry keeps the 2000-character browser limit.
    EXPECT_TRUE(has(page(add_args(call)), "\"comments_limit\":2000"));
}

// A call without a logged date writes no date into the page's script.
TEST_P(FurtherCallPage, ANullCallDateWritesNoDate) {
    const long call = open_call();
    // With a logging date, call_logged is written as an array in the page data.
    EXPECT_TRUE(has(page(add_args(call)), "\"call_logged\":["));
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = NULL WHERE CALL_NO = " + std::to_string(call));
    const std::string form = page(add_args(call));
    // With the date set to NULL, call_logged is written as null instead.
    EXPECT_TRUE(has(form, "\"call_logged\":null")) << form.substr(0, 200);
}

TEST_P(FurtherCallPage, TabsFollowRightsAndTheCallsState) {
    const long call = open_call();
    const std::string n = std::to_string(call);
    // Technicians get the link to edit the call and the custom-fields tab.
    EXPECT_TRUE(has(page(add_args(call)), "qvEditACall.asp?call_no=" + n));
    EXPECT_TRUE(has(page(add_args(call)), "qvCustomFields.asp?system_type=L&amp;system_no=" + n));
    const std::string customer = page(add_args(call, kCustomer, kCustomerConn));
    // Customers get the view link and the list link instead, and no custom-fields tab.
    EXPECT_TRUE(has(customer, "qvViewACall.asp?call_no=" + n));
    EXPECT_FALSE(has(customer, "CustomFields"));
    EXPECT_TRUE(has(customer, "qvListAdditionalCalls.asp?call_no=" + n));
}

// ---- the details page ------------------------------------------------------------

TEST_P(FurtherCallPage, DetailsShowOneFurtherCall) {
    const long call = open_call();
    const long entry = first_entry(call);
    db().exec("UPDATE ADDITIONAL_CALLS SET CALL_DURATION = 3725, ASSIGNED_TO = NULL, "
              "DATE_LOGGED = '2026-03-10 12:00:00', COMMENTS = '<b>bold</b> & co' WHERE ADDITIONAL_CALL_NO = " +
              std::to_string(entry));
    // The offset is -90 minutes. The stored 12:00 is shown as 12:00 + 90 minutes = 13:30, the
    // reverse of the shift a save applies.
    const std::string tech = request(kDetails, details_args(std::to_string(entry), kTech, kTechConn, -90));
    // 3725 seconds is shown in hh:mm:ss as 01:02:05.
    EXPECT_TRUE(has(tech, "01:02:05")) << tech.substr(0, 300);
    EXPECT_TRUE(has(tech, "(Not Assigned)"));
    EXPECT_TRUE(has(tech, "10/03/2026 13:30")) << "browser time";
    // The stored markup is shown HTML-escaped.
    EXPECT_TRUE(has(tech, "&lt;b&gt;bold&lt;/b&gt; &amp; co"));
    EXPECT_TRUE(has(tech, "Additional Calls - Call Number: " + std::to_string(call)));
    EXPECT_TRUE(has(tech, "qvEditACall.asp?call_no=" + std::to_string(call)));
    EXPECT_FALSE(has(tech, "name=\"comments_0\"")) << "read only";

    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'Standard'");
    // The Standard format shows the raw seconds.
    EXPECT_TRUE(has(request(kDetails, details_args(std::to_string(entry))), ">3725<"));
    const std::string customer = request(kDetails, details_args(std::to_string(entry), kCustomer, kCustomerConn));
    EXPECT_TRUE(has(customer, "qvViewACall.asp?call_no=" + std::to_string(call)));
    EXPECT_FALSE(has(customer, "CustomFields"));
}

TEST_P(FurtherCallPage, DetailsShowACustomerOnlyHisOwnCalls) {
    const long own = first_entry(open_call());
    // The lowest entry of any call whose customer is not customer 1.
    const long foreign = number("SELECT MIN(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO IN "
                                "(SELECT CALL_NO FROM LOGGED_CALLS WHERE CUST_NO <> 1)");
    struct Case {
        std::string entry;
        int user, conn;
        bool shown;
        const char* why;
    } cases[] = {
        {std::to_string(own), kTech, kTechConn, true, "a technician"},
        {std::to_string(foreign), kTech, kTechConn, true, "a technician, any customer"},
        {std::to_string(own), kCustomer, kCustomerConn, true, "the customer's own call"},
        {std::to_string(foreign), kCustomer, kCustomerConn, false, "another customer's call"},
        {std::to_string(own), kOtherCustomer, kOtherCustomerConn, false, "a customer of another firm"},
        {"999999", kTech, kTechConn, false, "no such further call"},
        {"-1", kTech, kTechConn, false, "negative"},
        {"x", kTech, kTechConn, false, "not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string result = request(kDetails, details_args(c.entry, c.user, c.conn));
        // A shown entry holds the page's data window. Any entry not shown must answer exactly
        // "CallNotFound".
        if (c.shown) EXPECT_TRUE(has(result, "dwClient_dw")) << result.substr(0, 300);
        else EXPECT_EQ(result, "CallNotFound");
    }
    // A published call of another customer shows in the knowledge base, not here.
    db().exec("UPDATE LOGGED_CALLS SET CALL_CLOSED = 1, PUBLISH_TO_WEB = 1 WHERE CALL_NO = (SELECT CALL_NO FROM "
              "ADDITIONAL_CALLS WHERE ADDITIONAL_CALL_NO = " + std::to_string(foreign) + ")");
    EXPECT_EQ(request(kDetails, details_args(std::to_string(foreign), kCustomer, kCustomerConn)), "CallNotFound");
    // Only three fields are sent, so the session is refused before any entry is read.
    EXPECT_EQ(request(kDetails, std::to_string(own) + "\n1\n" + std::to_string(kTechConn)), "SessionEnded");
}

// Instantiates every TEST_P of FurtherCallPage for the macro's parameters. Without this line, none
// of those tests would run.
HD_INSTANTIATE_DB_TEST(FurtherCallPage);

}  // namespace
