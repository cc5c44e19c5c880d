// The submit check of the call page's script: durations, the customer,
// mandatory fields, negative durations and the date rules.
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/form/logged_calls_script.h"
#include "calls/form/logged_calls_script_internal.h"
#include "config/nv_datetime.h"
#include "platform/db/transaction.h"

namespace logged_calls_script {

namespace {

using detail::lang;

// The first and last additional calls' dates as the form shows dates
// (shifted by the browser's offset).
additional_call_range additional_call_dates(const logged_calls_script_context& ctx, int32_t call_no) {
    // Both dates come from the stored additional calls. They are then moved by minus the browser
    // offset, so they compare with what the form shows.
    const additional_call_range stored = read_additional_call_range(ctx.trans, call_no);
    auto shown = [&](const std::optional<platform::DateTime>& at) -> std::optional<platform::DateTime> {
        // When there is no additional call, the date stays absent, and the matching date rules are
        // not written.
        if (!at) return std::nullopt;
        return nv_datetime::of_relativedatetime(*at, -static_cast<long>(ctx.timezoneoffset));
    };
    return {shown(stored.first), shown(stored.last)};
}

// "f_day(y,m,d)" and "f_day(y,m,d,h,mi)" literals of a server date-time
// (month counted from 0, as the client counts it).
std::string day_literal(const platform::DateTime& at, bool with_time) {
    // The month is reduced by one for the client. For example, month 3, day 5, 14:30 with time
    // gives "f_day(Y,2,5,14,30)".
    std::string s = "f_day(";
    s.append(std::to_string(at.date.year)).append(",").append(std::to_string(at.date.month - 1));
    s.append(",").append(std::to_string(at.date.day));
    if (with_time) s.append(",").append(std::to_string(at.time.hour)).append(",").append(std::to_string(at.time.minute));
    return s + ")";
}

// level selects the member of ctx.mandatory, column is read with dwClient.GetItem, element takes
// focus, and section, key and label look up the alert's wording.
struct MandatoryRow {
    int16_t logged_calls_mandatory::*level;
    const char* column;
    const char* element;
    const char* section;
    const char* key;
    const char* label;
};

// The order of these rows is the order of the generated checks, so it decides which alert a user
// sees first. The columns are the form's own names, which differ from those of
// d_mnt_mandatory_fields (for example, call_category).
constexpr std::array<MandatoryRow, 12> kMandatoryRows{{
    {&logged_calls_mandatory::ii_contactname, "contact_name", "contact_name_0", "call details tab", "contactname",
     "Contact Name"},
    {&logged_calls_mandatory::ii_calltype, "call_type", "call_type_description_0", "call types", "singular",
     "Call Type"},
    {&logged_calls_mandatory::ii_category, "call_category", "call_category_description_0", "call categories",
     "singular", "Call Category"},
    {&logged_calls_mandatory::ii_subcategory, "sub_category", "sub_category_description_0", "sub categories",
     "singular", "Sub Category"},
    {&logged_calls_mandatory::ii_product, "product_no", "product_description_0", "product details tab",
     "singular", "Product"},
    {&logged_calls_mandatory::ii_serial_no, "serial_no", "serial_no_0", "serial details tab", "singular", "Serial"},
    {&logged_calls_mandatory::ii_callstatus, "status_no", "call_status_description_0", "call status", "key",
     "Call Status"},
    {&logged_calls_mandatory::ii_callpriority, "priority_no", "call_priority_description_0", "call priority", "key",
     "Call Priority"},
    {&logged_calls_mandatory::ii_calldescription, "call_description", "call_description_0", "call details tab",
     "description", "Call Description"},
    {&logged_calls_mandatory::ii_problem, "problem", "problem_0", "call details tab", "problem", "Problem"},
    {&logged_calls_mandatory::ii_solution, "solution", "solution_0", "call details tab", "solution", "Solution"},
    {&logged_calls_mandatory::ii_assignedto, "assigned_to", "user_name_0", "call details tab", "assignedto",
     "Assigned To"},
}};

// The two durations: their mandatory level, column, element per format and
// label.
struct Duration {
    // standard_element serves the standard duration format and hms_element serves the other
    // format; key and label name the field in [call details tab].
    int16_t logged_calls_mandatory::*level;
    const char* column;
    const char* standard_element;
    const char* hms_element;
    const char* key;
    const char* label;
};
constexpr Duration kDurations[] = {
    {&logged_calls_mandatory::ii_callduration, "call_duration", "call_duration_0", "cc_hours_0", "callduration",
     "Call Duration"},
    {&logged_calls_mandatory::ii_totalduration, "total_duration", "total_duration_0", "cc_total_hours_0",
     "totalduration", "Total Duration"},
};

// The mandatory checks of the two durations and, in the standard format,
// the refusal of a negative value.
std::string duration_checks(const logged_calls_script_context& ctx, const std::string& musthave,
                            const std::string& invalid) {
    // Outside the standard format, the hms element is checked for presence only, and no negative
    // test is written.
    const bool standard = is_standard_format(ctx.durationformat);
    std::string s;
    for (const Duration& d : kDurations) {
        const std::string label = lang(ctx, "call details tab", d.key, d.label);
        const char* element = standard ? d.standard_element : d.hms_element;
        // The label is wrapped in single quotes for the "must have" text, giving for example
        // "Please enter a value for 'Call Duration'".
        s += of_getmandatoryjavascript(ctx.mandatory.*d.level, d.column, element,
                                       detail::fill(musthave, "'" + label + "'"));
        if (!standard) continue;
        // Only a present, non-empty value whose Number is below 0 is refused. The refusal always
        // focuses the standard element.
        s.append("\r\n\tls_data = dwClient.GetItem(1,\"").append(d.column).append("\");\n");
        s += "\tif((ls_data!=null)&&(ls_data!==\"\")&&(Number(ls_data)<0))\n";
        // The invalid text already has quotes around %s, so the label is filled in bare.
        s += detail::refusal(js_text(detail::fill(invalid, label)), d.standard_element, "\t");
    }
    return s;
}

// The texts of the date rules in [call details tab], with their English.
struct DateMessage {
    const char* key;
    const char* english;
};
// These are the eleven date and duration rules. Each key is looked up in [call details tab], with
// the English text as the fallback.
constexpr DateMessage kDateMessages[] = {
    {"message01", "Date Logged cannot be greater than current date"},
    {"message02", "Time Logged cannot be greater than current time"},
    {"message03", "Date Logged cannot be greater than Date Logged of first Additional Call"},
    {"message04", "Time Logged must be less than Time Logged of first Additional Call"},
    {"message05", "Date Closed cannot be greater than current date"},
    {"message06", "Time Closed cannot be greater than current time"},
    {"message07", "Date Closed cannot be less than Date Logged"},
    {"message08", "Time Closed must be greater than Time Logged"},
    {"message09", "Date closed cannot be less than date logged of last additional call"},
    {"message10", "Time closed cannot be less than time logged of last additional call"},
    {"message11", "Total Duration cannot be less than Call Duration"},
};

std::string date_text(const logged_calls_script_context& ctx, std::string_view key) {
    // An unknown key returns an empty text.
    for (const DateMessage& m : kDateMessages)
        if (key == m.key) return lang(ctx, "call details tab", m.key, m.english);
    return {};
}

// One date rule: when condition holds, refuse with message key of
// [call details tab].
std::string date_rule(const logged_calls_script_context& ctx, std::string_view condition, std::string_view key,
                      std::string_view element, std::string_view indent) {
    // condition is inserted as script source, so only the fixed expressions of this file should be
    // passed in. The message and element go to detail::refusal.
    std::string s;
    s.append(indent).append("if(").append(condition).append(")\n");
    s += detail::refusal(js_text(date_text(ctx, key)), element, indent);
    return s;
}

std::string date_checks(const logged_calls_script_context& ctx, const std::optional<platform::DateTime>& first,
                        const std::optional<platform::DateTime>& last) {
    // The client runtime counts every browser's year from 1900.
    std::string s =
        "\tfunction f_day(ai_year,ai_month,ai_day,ai_hour,ai_min)\n"
        "\t{\n"
        "\t\tvar ld_day = new Date(2000,0,1,ai_hour||0,ai_min||0,0,0);\n"
        "\t\tld_day.setFullYear(ai_year,ai_month,ai_day);\n"
        "\t\treturn ld_day;\n"
        "\t}\n"
        "\tlo_today = DW_Today();\n"
        "\tlo_now = DW_Now();\n"
        "\tld_today = f_day(lo_today.year+1900,lo_today.month,lo_today.day);\n"
        "\tld_now = f_day(lo_today.year+1900,lo_today.month,lo_today.day,lo_now.hour,lo_now.min);\n"
        "\tlo_date = dwClient.GetItem(1,\"date_logged\");\n"
        "\tif(lo_date!=null)\n"
        "\t{\n"
        "\t\tld_logged = f_day(lo_date.year+1900,lo_date.month,lo_date.day);\n"
        "\t\tld_logged_time = f_day(lo_date.year+1900,lo_date.month,lo_date.day,lo_date.hour,lo_date.min);\n";
    const std::string in = "\t\t";
    // The logged-date rules run only inside the block where date_logged is not null.
    s += date_rule(ctx, "ld_logged>ld_today", "message01", "date_logged_0", in);
    s += date_rule(ctx, "(ld_logged.getTime()==ld_today.getTime())&&(ld_logged_time>ld_now)", "message02",
                   "date_logged_0", in);
    // The first-additional-call rules are written only when such a call exists.
    if (first) {
        s += in + "ld_first = " + day_literal(*first, false) + ";\n";
        s += in + "ld_first_time = " + day_literal(*first, true) + ";\n";
        s += date_rule(ctx, "ld_logged>ld_first", "message03", "date_logged_0", in);
        // On the same day, a time logged equal to or later than the first additional call's time
        // is refused.
        s += date_rule(ctx, "(ld_logged.getTime()==ld_first.getTime())&&!(ld_first_time>ld_logged_time)",
                       "message04", "date_logged_0", in);
    }
    s += "\t}\n";
    // The closed-call rules apply only when call_closed is 1. Message11 compares the two durations
    // as numbers.
    s += "\tif(dwClient.GetItem(1,\"call_closed\")==1)\n\t{\n";
    s += date_rule(ctx, "Number(dwClient.GetItem(1,\"total_duration\"))<Number(dwClient.GetItem(1,\"call_duration\"))",
                   "message11", "total_duration_0", in);
    s += "\t\tlo_date = dwClient.GetItem(1,\"date_closed\");\n"
         "\t\tif(lo_date!=null)\n"
         "\t\t{\n"
         "\t\t\tld_closed = f_day(lo_date.year+1900,lo_date.month,lo_date.day);\n"
         "\t\t\tld_closed_time = f_day(lo_date.year+1900,lo_date.month,lo_date.day,lo_date.hour,lo_date.min);\n";
    const std::string in3 = "\t\t\t";
    s += date_rule(ctx, "ld_closed>ld_today", "message05", "date_closed_0", in3);
    s += date_rule(ctx, "(ld_closed.getTime()==ld_today.getTime())&&(ld_closed_time>ld_now)", "message06",
                   "date_closed_0", in3);
    // ld_logged starts as null in the var list, so a missing date_logged skips both comparisons
    // with the logged date.
    s += date_rule(ctx, "(ld_logged!=null)&&(ld_closed<ld_logged)", "message07", "date_closed_0", in3);
    s += date_rule(ctx,
                   "(ld_logged!=null)&&(ld_closed.getTime()==ld_logged.getTime())&&(ld_closed_time<ld_logged_time)",
                   "message08", "date_closed_0", in3);
    // On the same day, a closing time equal to or earlier than the last additional call's time is
    // refused.
    if (last) {
        s += in3 + "ld_last = " + day_literal(*last, false) + ";\n";
        s += in3 + "ld_last_time = " + day_literal(*last, true) + ";\n";
        s += date_rule(ctx, "ld_closed<ld_last", "message09", "date_closed_0", in3);
        s += date_rule(ctx, "(ld_closed.getTime()==ld_last.getTime())&&!(ld_last_time<ld_closed_time)",
                       "message10", "date_closed_0", in3);
    }
    // This closes the date_closed block and the call_closed block, in that order.
    s += "\t\t}\n\t}\n";
    return s;
}

// The call number the rules are read for (the row's when the page has
// none) and the shifted dates of its first and last additional call.
additional_call_range call_dates(logged_calls_script_context& ctx) {
    // When the page's call number is missing or below 1, the row's number is written back into
    // ctx. Later calls then see the same value.
    if (!ctx.call_no || *ctx.call_no < 1) ctx.call_no = ctx.row_call_no;
    // When there is still no valid number, the range is empty and no additional-call rules are
    // written.
    if (ctx.call_no && *ctx.call_no >= 1) return additional_call_dates(ctx, *ctx.call_no);
    return {};
}

// [year, month from 0, day, hour, minute] of a date, as the script counts
// them; null for none.
nlohmann::json day_parts(const std::optional<platform::DateTime>& at) {
    // For a present date, the result is an array of five numbers with the month counted from 0,
    // matching day_literal.
    if (!at) return nullptr;
    return {at->date.year, at->date.month - 1, at->date.day, at->time.hour, at->time.minute};
}

}  // namespace

// Non-technicians get no handler. The script runs the duration conversion and the customer check
// first, then the mandatory rows, the durations and the date rules. Any failure returns 1; passing
// every check sets ii_stop and returns 0.
std::string of_getonsubmitjavascript(logged_calls_script_context& ctx) {
    if (!detail::technician(ctx)) return {};
    const additional_call_range dates = call_dates(ctx);
    const std::string musthave = lang(ctx, "common dialogs", "musthavevalue", "Please enter a value for %s");
    const std::string invalid = lang(ctx, "invalid", "musthavevalue", "Invalid '%s'");

    std::string s = "\n// dwClient_OnSubmit\n"
                    "function dwClient_OnSubmit()\n"
                    "{\n"
                    "\tvar ls_data,li_call_closed,lo_date,lo_today,lo_now,ld_today,ld_now;\n"
                    "\tvar ld_logged=null,ld_logged_time=null,ld_closed,ld_closed_time,ld_first,ld_first_time,"
                    "ld_last,ld_last_time;\n";
    s += of_convertdurationsjavascript();
    const std::string customer = lang(ctx, "customer details tab", "singular", "Customer");
    // The customer check always uses level 2, so an empty cust_no is refused on every submit.
    s += of_getmandatoryjavascript(2, "cust_no", "cust_name_0", detail::fill(musthave, "'" + customer + "'"));
    // A failed read only raises mandatory_unread. The checks are still written from the levels
    // that ctx already held.
    if (!read_mandatory(ctx.trans, ctx.mandatory)) ctx.mandatory_unread = true;
    for (const MandatoryRow& row : kMandatoryRows) {
        const std::string label = lang(ctx, row.section, row.key, row.label);
        s += of_getmandatoryjavascript(ctx.mandatory.*row.level, row.column, row.element,
                                       detail::fill(musthave, "'" + label + "'"));
    }
    s += duration_checks(ctx, musthave, invalid);
    s += "\n";
    s += date_checks(ctx, dates.first, dates.last);
    s += "\tii_stop = 1;\n"
         "\treturn 0;\n"
         "}\n"
         "// end dwClient_OnSubmit\n";
    return s;
}

// Lists the same presence checks as the script, in the same order. Negative entries carry level 0
// and negative true.
std::vector<submit_check> submit_checks(logged_calls_script_context& ctx) {
    const std::string musthave = lang(ctx, "common dialogs", "musthavevalue", "Please enter a value for %s");
    const std::string invalid = lang(ctx, "invalid", "musthavevalue", "Invalid '%s'");
    std::vector<submit_check> checks;
    auto mandatory = [&](int16_t level, const char* column, const char* element, const std::string& label) {
        checks.push_back({column, element, level, false, detail::fill(musthave, "'" + label + "'")});
    };
    mandatory(2, "cust_no", "cust_name_0", lang(ctx, "customer details tab", "singular", "Customer"));
    if (!read_mandatory(ctx.trans, ctx.mandatory)) ctx.mandatory_unread = true;
    for (const MandatoryRow& row : kMandatoryRows)
        mandatory(ctx.mandatory.*row.level, row.column, row.element, lang(ctx, row.section, row.key, row.label));
    const bool standard = is_standard_format(ctx.durationformat);
    for (const Duration& d : kDurations) {
        const std::string label = lang(ctx, "call details tab", d.key, d.label);
        mandatory(ctx.mandatory.*d.level, d.column, standard ? d.standard_element : d.hms_element, label);
        if (standard) checks.push_back({d.column, d.standard_element, 0, true, detail::fill(invalid, label)});
    }
    return checks;
}

// Exposes the localised date messages outside this file. An unknown key yields an empty text.
std::string date_rule_text(const logged_calls_script_context& ctx, std::string_view key) {
    return date_text(ctx, key);
}

// One statement for both: every round trip counts on a server database.
additional_call_range read_additional_call_range(platform::db::Transaction* trans, int32_t call_no) {
    // With no transaction, or on a failed or malformed select, both dates stay absent.
    if (!trans) return {};
    static constexpr const char* kSql =
        "SELECT MIN(ADDITIONAL_CALLS.DATE_LOGGED), MAX(ADDITIONAL_CALLS.DATE_LOGGED) FROM ADDITIONAL_CALLS "
        "WHERE ADDITIONAL_CALLS.CALL_NO = :call_no";
    const platform::db::Param params[] = {{"call_no", platform::Value(static_cast<long>(call_no))}};
    const platform::db::Want wants[] = {platform::db::Want::DateTime, platform::db::Want::DateTime};
    std::vector<platform::Value> row;
    // A result with anything other than two values is treated as no data.
    if (trans->select_into(kSql, params, row, wants) != platform::db::kSqlOk || row.size() != 2) return {};
    additional_call_range out;
    // A call with no additional calls returns NULL from MIN and MAX, so the matching date is left
    // unset.
    if (row[0].kind() == platform::Kind::DateTime) out.first = row[0].datetime();
    if (row[1].kind() == platform::Kind::DateTime) out.last = row[1].datetime();
    return out;
}

// call_dates runs first and may fill ctx.call_no from the row. Each check becomes a JSON object
// that has either "negative" or "level", never both. All eleven date texts and both
// additional-call dates (an array or null) are added as well.
void detail::add_submit_data(logged_calls_script_context& ctx, nlohmann::json& data) {
    const additional_call_range dates = call_dates(ctx);
    nlohmann::json checks = nlohmann::json::array();
    for (const submit_check& c : submit_checks(ctx)) {
        if (c.negative)
            checks.push_back({{"column", c.column}, {"element", c.element}, {"negative", true}, {"message", c.message}});
        else
            checks.push_back(
                {{"column", c.column}, {"element", c.element}, {"level", c.level}, {"message", c.message}});
    }
    data["checks"] = std::move(checks);
    nlohmann::json& texts = data["texts"]["dates"];
    for (const DateMessage& m : kDateMessages) texts[m.key] = date_text(ctx, m.key);
    data["first_additional_call"] = day_parts(dates.first);
    data["last_additional_call"] = day_parts(dates.last);
}

}  // namespace logged_calls_script
