// The client script of the call page: the field handlers, the page-load
// routine, the lookup arrays, the stopwatch and the submit checks.
//
// The page itself writes its script files (logged_calls.js for every user,
// logged_calls_technician.js after it for technicians) and one data block,
// page_data, with what they need (docs/page-scripts.md). The builders below
// are the automation members that return script text by contract: each
// returns one piece of script with the values written in, and
// nv_logged_calls forwards its members to them. Both read through the same
// tables here, and tests/call_script_check.js runs one set of cases against
// both.
//
// Every value that lands inside a script string (language texts, serial
// numbers, descriptions, contract texts) goes through js_text or js_inner:
// a stored value can never end a string, a statement or the script element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/value.h"

namespace platform::db {
class Transaction;
}

// The fourteen mandatory-field levels: 0 optional, 1 required when the call
// is closed, 2 always required; any other value checks nothing.
struct logged_calls_mandatory {
    int16_t ii_contactname = 0;
    int16_t ii_calltype = 0;
    int16_t ii_product = 0;
    int16_t ii_assignedto = 0;
    int16_t ii_category = 0;
    int16_t ii_problem = 0;
    int16_t ii_solution = 0;
    int16_t ii_callduration = 0;
    int16_t ii_callstatus = 0;
    int16_t ii_calldescription = 0;
    int16_t ii_totalduration = 0;
    int16_t ii_subcategory = 0;
    int16_t ii_serial_no = 0;
    int16_t ii_callpriority = 0;
};

// What the script builders read of the page for one request.
struct logged_calls_script_context {
    int16_t user_type = 0;            // 1 technician, 2 customer
    bool new_call = false;            // a new call shown afresh: the stopwatch starts at load
    std::optional<int32_t> call_no;   // il_call_no; null or below 1: take row_call_no
    std::optional<int32_t> row_call_no;  // call_no of the form's current row (null for a new call)
    int32_t timezoneoffset = 0;       // the browser's offset in seconds
    std::string durationformat;       // SYSPARAMS.SYSTEM_DURATIONFORMAT of the row
    std::string dateformat;           // SYSPARAMS.SYSTEM_DATEFORMAT (not used by the script itself)
    std::string ini;                  // path of language.ini
    std::string browsername;          // as passed to onetripex
    logged_calls_mandatory mandatory; // filled by of_getonsubmitjavascript (of_getmandatory)
    bool mandatory_unread = false;    // set when that read failed: no form may go out without its checks
    platform::db::Transaction* trans = nullptr;  // the page's transaction; null: no reads
    std::optional<platform::Date> today;  // the lookup date; null: the server's today
    // The customer whose serial numbers and contracts the technician's
    // script holds (the row's cust_no); null or below 1: none, nothing read.
    std::optional<int32_t> customer;
};

namespace logged_calls_script {

// ---- escaping ----------------------------------------------------------------

// s as a JavaScript string literal in double quotes, safe inside <SCRIPT>.
std::string js_text(std::string_view s);
// The same without the enclosing quotes, for a literal in single quotes
// (both quote characters come out escaped).
std::string js_inner(std::string_view s);

// ---- the page's own script ------------------------------------------------------

// The script files, compiled in (calls/CMakeLists.txt).
std::string_view logged_calls_js();
std::string_view logged_calls_technician_js();

// The id of the page's data block.
inline constexpr std::string_view kDataBlockId = "logged_calls_data";
// The host's answer with another customer's lists (customer_lists).
inline constexpr std::string_view kCustomerListsPage = "qvCallCustomerLists.asp";

// The data block's object: "technician", "new_call", "none", "texts"
// (field errors; technicians also the date rules), "categories"; for
// technicians also the lists of customer_lists, "lists_customer" (the
// customer they are of, or null), "lists_page" (where the script asks for
// another customer's), "checks" (customer, mandatory levels and negative
// durations in the submit's order) and "first_additional_call" /
// "last_additional_call" ([y, month from 0, d, h, mi] or null). Runs the
// same reads as of_getjavascript and updates ctx.call_no and ctx.mandatory
// the same way.
nlohmann::json page_data(logged_calls_script_context& ctx);

// The lists of ctx.customer that the technician's script filters by
// product: "serials" (at most a thousand), "contracts" (current, with their
// usage), "contract_types" (the products of the customer's contract kinds)
// and "customers_to_warn" (the customer, when he wants a warning). Empty,
// without a read, when there is no customer.
nlohmann::json customer_lists(const logged_calls_script_context& ctx);

// ---- the whole block (automation member) -------------------------------------------

// "\n\n<SCRIPT language=JavaScript>" + the pieces in page order +
// "\n\n</SCRIPT>\n\n". Customers get the sub-category array and the
// UpdateStart, ItemError, ItemChanged, f_setfocus and f_GetElement pieces
// only. Runs the lookup reads and (technicians) the mandatory and
// additional-call reads on ctx.trans; updates ctx.call_no and ctx.mandatory
// as the page's il_call_no and ii_ properties.
std::string of_getjavascript(logged_calls_script_context& ctx);

// ---- field events (every user type) ----------------------------------------------

// dwClient_UpdateStart(): empty.
std::string of_getupdatestartjavascript();
// dwClient_ItemError(alRow,asColumn,asData): an "Invalid" alert for the
// date and duration fields, a silent refusal for contract_description.
std::string of_getitemerrorjavascript(const logged_calls_script_context& ctx);
// dwClient_ItemChanged(alRow,asColumn,asData): keeps each code column in
// step with its drop-down; as_none is the none text.
std::string of_getitemchangedjavascript(const logged_calls_script_context& ctx, std::string_view as_none);
// f_setfocus(): mirrors the row into the inputs after page load.
std::string of_getsetfocusjavascript(const logged_calls_script_context& ctx, std::string_view as_none);
// f_GetElement(as_value,as_text): a new option element.
std::string of_getelementjavascript();

// ---- technicians only (empty text for other user types) ---------------------------

// dwClient_ButtonClicked(alRow,asObjName): toggles the stopwatch.
std::string of_getbuttonclickedjavascript(const logged_calls_script_context& ctx);
// dwClient_OnSubmit(): duration conversion, customer and mandatory checks,
// negative durations, date rules. Reads the mandatory levels into
// ctx.mandatory and the additional-call range on ctx.trans.
std::string of_getonsubmitjavascript(logged_calls_script_context& ctx);

// ---- mandatory fields ------------------------------------------------------------

// Reads SYSPARAMS.MANDATORY through d_mnt_mandatory_fields into levels:
// only when exactly one row comes back; otherwise levels stay as they are.
// Always 1.
int16_t of_getmandatory(platform::db::Transaction* trans, logged_calls_mandatory& levels);
// The same read; false when it failed (a database error), not when the
// settings are missing.
bool read_mandatory(platform::db::Transaction* trans, logged_calls_mandatory& levels);
// The level of position n (1-based) of a MANDATORY text: a digit's value,
// 0 beyond the end or for a character that is not a digit; null for null.
std::optional<int16_t> mandatory_level(const std::optional<std::string>& mandatory, int n);
// The submit check of one field: level 1 refuses an empty value of a closed
// call, level 2 always; any other level gives the empty text.
std::string of_getmandatoryjavascript(int16_t ai_mandatory, std::string_view as_column,
                                      std::string_view as_html_column, std::string_view as_errmsg);

// One check of the submit: column must hold a value (level 2 always, level
// 1 when the call is closed; null, "" and 0 count as none) or, when
// negative, must not be below 0; element is the input the script focuses,
// message the text it shows.
struct submit_check {
    std::string column;
    std::string element;
    int16_t level = 0;
    bool negative = false;
    std::string message;
};
// The customer, mandatory-field and negative-duration checks of
// dwClient_OnSubmit in its order, with the texts of ctx.ini: the script's
// data block and the server's save read this one list. Reads the levels
// into ctx.mandatory (ctx.mandatory_unread when the read failed).
std::vector<submit_check> submit_checks(logged_calls_script_context& ctx);
// The text of a date rule, [call details tab] key ("message01" to
// "message11") with its English default.
std::string date_rule_text(const logged_calls_script_context& ctx, std::string_view key);
// The earliest and latest ADDITIONAL_CALLS.DATE_LOGGED of a call, as
// stored: what the date rules compare with. Each null when the call has
// none or the one statement failed (the rules are then left out).
struct additional_call_range {
    std::optional<platform::DateTime> first, last;
};
additional_call_range read_additional_call_range(platform::db::Transaction* trans, int32_t call_no);

// ---- durations and stopwatch --------------------------------------------------------

// True when the format, lower-cased, is "standard".
bool is_standard_format(std::string_view durationformat);
// Seconds into hours, minutes and seconds (hours not capped). 0 or null
// gives zeros. Always 1.
int16_t of_convert_to_hhmmss(std::optional<int32_t> al_duration, int16_t& ai_hrs, int16_t& ai_mins,
                             int16_t& ai_secs);
// CalcDuration(ai_hrs,ai_mins,ai_secs) (technicians).
std::string of_getcalcdurationjavascript(const logged_calls_script_context& ctx);
// The statements at the head of dwClient_OnSubmit that turn the cc_ fields
// into seconds unless the row's format is standard.
std::string of_convertdurationsjavascript();
// The stopwatch's globals and Display, Up, UpRepeat, Stopwatch (technicians).
std::string of_getstopwatchjavascript(const logged_calls_script_context& ctx);

// ---- lookup arrays -------------------------------------------------------------------

// arrCategories from d_get_all_sub_categories (every user type).
std::string of_getsubcategories(const logged_calls_script_context& ctx);
// arrSerials, GetSerialNos, ClearSerialNos (technicians); the arrays hold
// ctx.customer's rows, as customer_lists.
std::string of_getserialjavascript(const logged_calls_script_context& ctx, std::string_view as_none);
// arrContracts, arrContractTypes, arrCustomersToWarn, GetContracts,
// ClearContracts, CheckAllowance, f_Convert_From_Seconds (technicians).
std::string of_getcontractjavascript(const logged_calls_script_context& ctx, std::string_view as_none);

// ---- tabs ------------------------------------------------------------------------------

// What the tab attributes depend on.
struct tabs_input {
    std::string ini;                    // language.ini
    int16_t user_type = 0;
    std::optional<int32_t> call_no;     // il_call_no after the row fallback
    bool can_edit_call = false;         // EDITCALLDETAILS granted
    bool custom_fields_visible = false; // of_isvisible for system type "L"
};
// Fills as_tabsjava with one attribute text per tab (the first, current
// tab empty; technicians: the custom-field tab when visible, then the
// additional-calls tab). Returns the empty text.
std::string of_gettabsjava(const tabs_input& in, std::vector<std::string>& as_tabsjava);

}  // namespace logged_calls_script
