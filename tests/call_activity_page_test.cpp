// The call activity page (Pelto.nv_call_activity) on a demo install: a
// technician records work on a call or a further call; customers, bad
// numbers, records of other calls and durations out of range are refused;
// the Cancel address is only ever a page of the host.
#include <gtest/gtest.h>

#include <string>

#include "further_calls_test_util.h"

// AddressSanitizer calls this hook at start-up and reads its default flags from the returned
// string, so the setting applies to every test in this binary.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

using namespace hdtest;

constexpr const char* kPage = "Pelto.nv_call_activity";

// Builds the page's seven newline-separated arguments in this order: record id, call, further
// call, user, connection, time-zone offset in minutes and Cancel address. For example, args("0",
// "5") gives "0\n5\n0\n" followed by the technician's user and connection,
// "\n0\nqvEditACall.asp?call_no=1". A record id or further call of "0" means a new record and the
// call itself.
std::string args(const std::string& activity, const std::string& call, const std::string& entry = "0",
                 int user = kTech, int conn = kTechConn, int tz = 0,
                 const std::string& cancel = "qvEditACall.asp?call_no=1") {
    return activity + "\n" + call + "\n" + entry + "\n" + std::to_string(user) + "\n" + std::to_string(conn) + "\n" +
           std::to_string(tz) + "\n" + cancel;
}

class CallActivityPage : public FurtherCallsTest {
protected:
    // Asks for the page with an optional action and posted context; the browser string is passed
    // through as the request's browser.
    std::string page(const std::string& argstring, const std::string& action = "", const std::string& ctx = "",
                     const char* browser = "Mozilla/5.0") {
        return request(kPage, argstring, action, ctx, "s", browser);
    }
    // Reads one column of one CALL_ACTIVITY row as text. The date flag is passed on to text for
    // date columns, so results compare as strings such as "2026-03-10 12:00:00".
    std::string value(long id, const char* column, bool date = false) {
        return text(std::string("SELECT ") + column + " FROM CALL_ACTIVITY WHERE CALL_ACTIVITY_ID = " +
                        std::to_string(id),
                    date);
    }
    // Counting every row lets a test prove that a refused or redirected post added nothing,
    // whichever call it aimed at.
    long records() { return number("SELECT COUNT(*) FROM CALL_ACTIVITY"); }
    // An open call with further calls.
    long open_call() {
        // Taking the lowest matching number keeps the chosen call the same from run to run on the
        // demo data.
        return number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND CALL_NO IN "
                      "(SELECT CALL_NO FROM ADDITIONAL_CALLS)");
    }
};

TEST_P(CallActivityPage, TechnicianRecordsActivity) {
    const long call = open_call();
    const long entry = number("SELECT MIN(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO = " +
                              std::to_string(call));
    // Without a further call the second case would post to entry 0 and only repeat the first.
    ASSERT_GT(entry, 0);
    // The duration is the expected stored seconds. For example, 1 h 2 min 5 s gives 3600 + 120 + 5
    // = 3725, and 30 min gives 1800.
    struct Case {
        std::string entry;  // "0": the call itself
        const char* part;
        const char* duration;
    } cases[] = {
        {"0", "c_duration_hh_0=1&c_duration_mm_0=2&c_duration_ss_0=5&activity_comment_0=Rebooted", "3725"},
        {std::to_string(entry), "c_duration_mm_0=30&activity_comment_0=On%20the%20further%20call", "1800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // An offset of -120 makes the browser's local time differ from Greenwich, so the stored
        // date check below sees the offset applied.
        const std::string a = args("0", std::to_string(call), c.entry, kTech, kTechConn, -120);
        const std::string form = page(a);
        for (const char* input : {"c_duration_hh", "c_duration_mm", "c_duration_ss", "activity_comment"})
            EXPECT_TRUE(has_input(form, input)) << input;
        EXPECT_FALSE(has_input(form, "activity_duration"));
        EXPECT_FALSE(has_input(form, "activity_date")) << "the date is shown only";
        EXPECT_TRUE(has(form, "Terry Tech")) << "the user's full name";
        // The new record's id is read as the next value of the call_activity counter, so the
        // checks below look at exactly the row this save made.
        const long expected = counter("call_activity") + 1;
        // The clock readings taken before and after the save bracket the stored Greenwich time.
        const std::string before = utc_now();
        // The post sends the drawn form's context and then row 1's fields, each named with the
        // suffix _0.
        const std::string saved = page(a, "Update", context_of(form) + "|row=1&" + c.part);
        const std::string after = utc_now();
        EXPECT_TRUE(has(saved, "dwClient_dataForm")) << "the saved record is shown again: " << saved.substr(0, 300);
        EXPECT_EQ(counter("call_activity"), expected);
        EXPECT_EQ(value(expected, "CALL_NO"), std::to_string(call));
        EXPECT_EQ(value(expected, "USER_ID"), std::to_string(kTech));
        EXPECT_EQ(value(expected, "ACTIVITY_DURATION"), c.duration);
        // A save on the call itself leaves ADDITIONAL_CALL_NO null, which reads back as empty
        // text.
        EXPECT_EQ(value(expected, "ADDITIONAL_CALL_NO"), c.entry == "0" ? "" : c.entry);
        // Stored time is the browser's local time plus its offset: the time at Greenwich.
        const std::string date = value(expected, "ACTIVITY_DATE", true);
        EXPECT_LE(before, date);
        EXPECT_LE(date, after);
        // The saved record shows its duration in hours, minutes and seconds again.
        EXPECT_TRUE(has_input(saved, "c_duration_hh"));
        EXPECT_FALSE(has_input(saved, "activity_duration"));
    }
}

// A stored record opens with its duration split; saving it again keeps
// what the user did not touch.
TEST_P(CallActivityPage, StoredRecordsKeepWhatWasNotChanged) {
    const long id = number("SELECT MIN(CALL_ACTIVITY_ID) FROM CALL_ACTIVITY");
    const std::string call = text("SELECT CALL_NO FROM CALL_ACTIVITY WHERE CALL_ACTIVITY_ID = " + std::to_string(id));
    // Gives the record a known duration, a fixed Greenwich time and a 4000-character comment, so
    // any field the save rewrites would show.
    db().exec("UPDATE CALL_ACTIVITY SET ACTIVITY_DURATION = 3725, ACTIVITY_DATE = '2026-03-10 12:00:00', "
              "ACTIVITY_COMMENT = '" + std::string(4000, 'w') + "' WHERE CALL_ACTIVITY_ID = " + std::to_string(id));
    const std::string a = args(std::to_string(id), call, "0", kTech, kTechConn, -90);
    const std::string form = page(a);
    // With an offset of -90 the shown time is the stored time minus the offset: 12:00 + 90 min =
    // 13:30.
    EXPECT_TRUE(has(form, "10/03/2026 13:30")) << "stored time shown in browser time";
    EXPECT_TRUE(has(form, std::string(4000, 'w'))) << "the comment whole";
    // Only the seconds are posted. The stored 3725 shows as 1:02:05, so changing the seconds to 6
    // gives 1:02:06 = 3726, and the hours and minutes come from the form.
    const std::string saved = page(a, "Update", context_of(form) + "|row=1&c_duration_ss_0=6");
    EXPECT_TRUE(has(saved, "dwClient_dataForm")) << saved.substr(0, 300);
    EXPECT_EQ(value(id, "ACTIVITY_DURATION"), "3726");
    EXPECT_EQ(value(id, "ACTIVITY_DATE", true), "2026-03-10 12:00:00");
    EXPECT_EQ(value(id, "ACTIVITY_COMMENT"), std::string(4000, 'w'));
    const long before = records();
    // This second post uses the context of the page returned by the first save, not of a fresh
    // form, and it must update the same row.
    EXPECT_TRUE(has(page(a, "Update", context_of(saved) + "|row=1&activity_comment_0=Again"), "dwClient_dataForm"));
    EXPECT_EQ(value(id, "ACTIVITY_DURATION"), "3726") << "a second save from the shown page keeps the duration";
    EXPECT_EQ(value(id, "ACTIVITY_COMMENT"), "Again");
    EXPECT_EQ(records(), before);

    // In the 'standard' format the form draws one whole-seconds field instead of the hours,
    // minutes and seconds parts.
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'standard'");
    const std::string standard = page(a);
    EXPECT_TRUE(has_input(standard, "activity_duration"));
    EXPECT_FALSE(has_input(standard, "c_duration_hh"));
    page(a, "Update", context_of(standard) + "|row=1&activity_duration_0=90");
    EXPECT_EQ(value(id, "ACTIVITY_DURATION"), "90");
}

// Every duration format: the duration the form draws is the one saved, as
// typed; what the browser posts for a field the form does not draw (the
// other format's) is never taken.
TEST_P(CallActivityPage, EveryDurationFormatSavesTheDurationTyped) {
    const long call = open_call();
    const long id = number("SELECT MIN(CALL_ACTIVITY_ID) FROM CALL_ACTIVITY");
    // Moves the first record onto the open call with no further call, so stored_args addresses a
    // record that really belongs there.
    db().exec("UPDATE CALL_ACTIVITY SET CALL_NO = " + std::to_string(call) + ", ADDITIONAL_CALL_NO = NULL " +
              "WHERE CALL_ACTIVITY_ID = " + std::to_string(id));
    const std::string stored_args = args(std::to_string(id), std::to_string(call));
    for (const auto& f : hdtest::kDurationFormats) {
        SCOPED_TRACE(f.sql);
        db().exec(std::string("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = ") + f.sql);
        const std::string new_args = args("0", std::to_string(call));
        const std::string form = page(new_args);
        EXPECT_EQ(has_input(form, "activity_duration"), f.standard);
        EXPECT_EQ(has_input(form, "c_duration_hh"), !f.standard);
        EXPECT_EQ(has(form, "( hh:mm:ss )"), !f.standard) << "the format hint goes with the parts";
        const long added = counter("call_activity") + 1;
        // Each post also sends a field of the format that is not drawn. Standard takes 120 and
        // ignores ss=8; parts takes mm=2 = 120 and ignores duration 8. Either way 120 is saved.
        const std::string part = f.standard ? "activity_duration_0=120&c_duration_ss_0=8"
                                            : "c_duration_mm_0=2&activity_duration_0=8";
        EXPECT_TRUE(has(page(new_args, "Update", context_of(form) + "|row=1&" + part), "dwClient_dataForm"));
        EXPECT_EQ(value(added, "ACTIVITY_DURATION"), "120");

        // The stored value is in seconds: 3725 is 1:02:05, which the parts format splits into the
        // fields it draws.
        const char* stored = f.standard ? "120" : "3725";
        db().exec(std::string("UPDATE CALL_ACTIVITY SET ACTIVITY_DURATION = ") + stored +
                  " WHERE CALL_ACTIVITY_ID = " + std::to_string(id));
        // Each save fetches a fresh form first, so every post carries the context of the record as
        // it now stands.
        auto save = [&](const std::string& p) {
            return page(stored_args, "Update", context_of(page(stored_args)) + "|row=1&" + p);
        };
        EXPECT_TRUE(has(save("activity_comment_0=Untouched"), "dwClient_dataForm"));
        EXPECT_EQ(value(id, "ACTIVITY_DURATION"), stored);
        (void)save(f.standard ? "activity_duration_0=0&c_duration_mm_0=9" : "c_duration_ss_0=6&activity_duration_0=9");
        EXPECT_EQ(value(id, "ACTIVITY_DURATION"), f.standard ? "0" : "3726");
        // What the script refuses, the server refuses.
        for (const char* bad : {"activity_duration_0=-1", "!activity_duration_0=", "activity_duration_0=2.5",
                                "c_duration_mm_0=60"}) {
            SCOPED_TRACE(bad);
            // Skips values for the field the current format does not draw, since those are ignored
            // rather than refused. Standard runs only the activity_duration values; parts runs
            // only minutes=60.
            if (f.standard != (std::string(bad).find("activity_duration") != std::string::npos)) continue;
            const std::string before = value(id, "ACTIVITY_DURATION");
            (void)save(bad);  // the page answers its refusal; the record is what counts
            EXPECT_EQ(value(id, "ACTIVITY_DURATION"), before);
        }
    }
}

TEST_P(CallActivityPage, BadInputIsRefusedAndWritesNothing) {
    const long call = open_call();
    const std::string c = std::to_string(call);
    // The highest other call with further calls gives a further call and, below, a record that
    // belong elsewhere.
    const long other_call = number("SELECT MAX(CALL_NO) FROM LOGGED_CALLS WHERE CALL_NO IN "
                                   "(SELECT CALL_NO FROM ADDITIONAL_CALLS) AND CALL_NO <> " + c);
    const long foreign_entry = number("SELECT MIN(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO = " +
                                      std::to_string(other_call));
    const long foreign_record = number("SELECT MIN(CALL_ACTIVITY_ID) FROM CALL_ACTIVITY WHERE CALL_NO <> " + c);
    struct Case {
        std::string args;
        // An answer other than the rights page is compared whole, so the page must answer with
        // only that word.
        const char* want;  // the answer, or "" for the insufficient-rights page
        const char* why;
    } cases[] = {
        {args("0", "999999"), "CallNotFound", "a call that does not exist"},
        {args("0", "-2"), "CallNotFound", "a negative call"},
        {args("0", "abc"), "CallNotFound", "a call that is no number"},
        {args("0", c, std::to_string(foreign_entry)), "CallNotFound", "a further call of another call"},
        {args("0", c, "-1"), "CallNotFound", "a negative further call"},
        {args("0", c, "x"), "CallNotFound", "a further call that is no number"},
        {args("0", c, "999999"), "CallNotFound", "no such further call"},
        {args(std::to_string(foreign_record), c), "CallNotFound", "a record of another call"},
        {args("-1", c), "CallNotFound", "a negative record"},
        {args("0", c, "0", kCustomer, kCustomerConn), "", "a customer"},
        {"0\n" + c + "\n0\n1\n" + std::to_string(kTechConn) + "\n0", "SessionEnded", "six fields"},
    };
    const long before = records();
    for (const Case& k : cases) {
        const std::string result = page(k.args);
        // An empty want selects the rights-page check, which also requires that no form is drawn.
        if (*k.want) EXPECT_EQ(result, k.want) << k.why;
        else EXPECT_TRUE(has(result, "Insufficient Rights") && !has(result, "dwClient_dataForm")) << k.why;
    }
    // None of the cases, including the customer's, may add a record.
    EXPECT_EQ(records(), before);
}

// A refused save writes nothing and shows the form again as it was posted,
// the refusal at its head.
TEST_P(CallActivityPage, RefusedSavesWriteNothing) {
    const std::string a = args("0", std::to_string(open_call()));
    struct Case {
        const char* part;
        const char* format;
        // This runs after the form is drawn and before the post, so the refusal can come from
        // changed data rather than from the posted value.
        const char* sql = "";   // run between form and post
        // Only the part-out-of-range cases name a field. In the first case the minutes value 5 is
        // within range.
        const char* says = "";  // what the refusal says, when it names a field
    } cases[] = {
        {"c_duration_mm_0=5", "hh:mm:ss", "DELETE FROM NEXT_ID WHERE TABLE_NAME = 'call_activity'"},
        // A part out of range is named by the form's label, never its column.
        {"c_duration_mm_0=60", "hh:mm:ss", "", "Invalid &#39;Duration&#39;"},
        {"c_duration_hh_0=100", "hh:mm:ss", "", "Invalid &#39;Duration&#39;"},
        {"c_duration_ss_0=-1", "hh:mm:ss", "", "Invalid &#39;Duration&#39;"},
        {"activity_duration_0=-5", "standard"},
        {"!activity_duration_0=", "standard"},
        {"activity_duration_0=3000000000", "standard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // The format is set first, so the drawn form holds the field that the case posts.
        db().exec(std::string("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = '") + c.format + "'");
        const long before = records();
        const std::string ctx = context_of(page(a));
        if (*c.sql) db().exec(c.sql);
        const std::string result = page(a, "Update", ctx + "|row=1&" + c.part);
        EXPECT_EQ(records(), before);
        // The form again, as posted, under the refusal.
        const size_t head = result.find("<P id=hd_refusal><B>");
        ASSERT_NE(head, std::string::npos) << result.substr(0, 300);
        EXPECT_GT(result.find("dwClient_dataForm"), head);
        EXPECT_TRUE(has(result, c.says)) << result.substr(0, 300);
    }
}

TEST_P(CallActivityPage, RecordsAreNeverDeletedNorMoved) {
    const long id = number("SELECT MIN(CALL_ACTIVITY_ID) FROM CALL_ACTIVITY");
    const std::string call = text("SELECT CALL_NO FROM CALL_ACTIVITY WHERE CALL_ACTIVITY_ID = " + std::to_string(id));
    const std::string a = args(std::to_string(id), call);
    const long before = records();
    // A delete is refused in so many words, not answered with an empty form
    // whose Submit would add a record.
    for (const std::string& record : {std::to_string(id), std::string("0")}) {
        const std::string shown = args(record, call);
        const std::string deleted = page(shown, "DeleteRow", context_of(page(shown)) + "|row=1");
        EXPECT_TRUE(message_page(deleted, "Call activity records cannot be deleted.", "qvEditACall.asp?call_no=1"))
            << deleted.substr(0, 300);
    }
    EXPECT_EQ(records(), before);
    // A form posted to another call's page writes nothing there: a stored
    // record's form, and a new record's, whose row has no key to compare.
    const long other = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_NO <> " + call);
    // A stored record's form is checked by its key, and a new record's form is checked even though
    // its row has no key.
    for (const std::string& form : {a, args("0", call)}) {
        // The trace shows the record id, the first argument.
        SCOPED_TRACE(form.substr(0, form.find('\n')));
        const std::string result = page(args("0", std::to_string(other)), "Update",
                                        context_of(page(form)) + "|row=1&activity_comment_0=Moved");
        EXPECT_TRUE(message_page(result, "The posted form belongs to another record.", "qvEditACall.asp?call_no=1"))
            << result.substr(0, 300);
    }
    // The stored record must still belong to its own call after the redirected post.
    EXPECT_EQ(value(id, "CALL_NO"), call);
    EXPECT_EQ(records(), before);
}

// A new record's form is saved only at the further call it was made for,
// and a stored record's address takes only that record's form; the record
// saved at a new address and shown again is saved there again, once.
TEST_P(CallActivityPage, AFormIsSavedOnlyAtItsOwnAddress) {
    // The call needs both further calls and stored records, so every pairing in the table below
    // can be built.
    const long call = number("SELECT MIN(CALL_NO) FROM CALL_ACTIVITY WHERE CALL_NO IN (SELECT CALL_NO FROM "
                             "ADDITIONAL_CALLS)");
    ASSERT_GT(call, 0) << "a demo call with further calls and activity records";
    const std::string c = std::to_string(call);
    const std::string entry = std::to_string(
        number("SELECT MIN(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO = " + c));
    const long id = number("SELECT MIN(CALL_ACTIVITY_ID) FROM CALL_ACTIVITY WHERE CALL_NO = " + c);
    const std::string stored_comment = value(id, "ACTIVITY_COMMENT");
    struct Case {
        std::string made, posted;  // argument strings
        const char* why;
    } cases[] = {
        {args("0", c, entry), args("0", c, "0"), "a further call's new record posted to the call"},
        {args("0", c, "0"), args("0", c, entry), "the call's new record posted to a further call"},
        {args("0", c, "0"), args(std::to_string(id), c), "a new record posted to a stored one"},
        {args("0", c, entry), args(std::to_string(id), c, entry), "a further call's new record to a stored one"},
    };
    const long before = records();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        const std::string result =
            page(k.posted, "Update", context_of(page(k.made)) + "|row=1&c_duration_mm_0=5&activity_comment_0=Moved");
        EXPECT_TRUE(message_page(result, "The posted form belongs to another record.", "qvEditACall.asp?call_no=1"))
            << result.substr(0, 300);
        EXPECT_EQ(records(), before);
        EXPECT_EQ(value(id, "ACTIVITY_COMMENT"), stored_comment);
    }

    const std::string a = args("0", c, entry);
    // A new record made and saved on the further call, whose page is then shown again.
    const std::string saved = page(a, "Update", context_of(page(a)) + "|row=1&c_duration_mm_0=5&activity_comment_0=New");
    ASSERT_TRUE(has(saved, "dwClient_dataForm")) << saved.substr(0, 300);
    // The second save from the returned page must update the record the first save made, not
    // insert another; the count of before + 1 checks this.
    const std::string again = page(a, "Update", context_of(saved) + "|row=1&activity_comment_0=Again");
    EXPECT_TRUE(has(again, "dwClient_dataForm")) << again.substr(0, 300);
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM CALL_ACTIVITY WHERE ACTIVITY_COMMENT = 'Again' AND ADDITIONAL_CALL_NO = " +
                     entry),
              1);
}

// The Cancel address is a relative address of a host page, or none.
TEST_P(CallActivityPage, TheCancelAddressIsAHostPageOrNone) {
    const std::string c = std::to_string(open_call());
    struct Case {
        const char* given;
        const char* shown;  // the address in the Cancel button's script
    } cases[] = {
        {"qvEditACall.asp?call_no=4", "qvEditACall.asp?call_no=4"},
        {"qvEditAdditionalCall.asp?call_no=4&additional_call_no=9",
         "qvEditAdditionalCall.asp?call_no=4\\u0026additional_call_no=9"},
        {"http://evil.example/qvEditACall.asp", ""},
        {"//evil.example/x", ""},
        {"javascript:alert(1)", ""},
        {"qvEditACall.asp?call_no=4';alert(1);'", ""},
        {"../qvEditACall.asp", ""},
        {"qvEditACall.asp\"><script>", ""},
        {"   ", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.given);
        const std::string form = page(args("0", c, "0", kTech, kTechConn, 0, k.given));
        // If no Cancel button is found, find returns npos and min picks the size, so substr yields
        // an empty string instead of throwing.
        EXPECT_TRUE(has(form, std::string("location.href='") + k.shown + "';\"></TD>")) << form.substr(std::min(form.size(), form.find("value=\"Cancel\"")), 200);
        // No rejected address may leave its host or script anywhere in the page, not only in the
        // button.
        EXPECT_FALSE(has(form, "evil.example"));
        EXPECT_FALSE(has(form, "alert(1)"));
    }
}

// Runs every test in this class once for each database the harness provides.
HD_INSTANTIATE_DB_TEST(CallActivityPage);

}  // namespace
