// Mandatory call fields: the levels of SYSPARAMS.MANDATORY and the submit
// check that one level writes.
#include <cctype>
#include <memory>
#include <string>

#include "calls/form/logged_calls_script.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/text.h"

namespace logged_calls_script {

namespace {

// The level property that a column of d_mnt_mandatory_fields feeds.
int16_t* level_of(logged_calls_mandatory& m, std::string_view column) {
    // Pairs a column name of d_mnt_mandatory_fields with the level member of
    // logged_calls_mandatory that it sets.
    struct Entry {
        std::string_view column;
        int16_t logged_calls_mandatory::*field;
    };
    // Fourteen columns in all; a column that is not listed here has no level and is skipped by the
    // caller.
    static constexpr Entry kEntries[] = {
        {"contact_name", &logged_calls_mandatory::ii_contactname},
        {"call_type", &logged_calls_mandatory::ii_calltype},
        {"product", &logged_calls_mandatory::ii_product},
        {"assigned_to", &logged_calls_mandatory::ii_assignedto},
        {"category", &logged_calls_mandatory::ii_category},
        {"problem", &logged_calls_mandatory::ii_problem},
        {"solution", &logged_calls_mandatory::ii_solution},
        {"call_duration", &logged_calls_mandatory::ii_callduration},
        {"call_status", &logged_calls_mandatory::ii_callstatus},
        {"call_description", &logged_calls_mandatory::ii_calldescription},
        {"total_duration", &logged_calls_mandatory::ii_totalduration},
        {"sub_category", &logged_calls_mandatory::ii_subcategory},
        {"serial_no", &logged_calls_mandatory::ii_serial_no},
        {"call_priority", &logged_calls_mandatory::ii_callpriority},
    };
    // This is a linear, case-insensitive scan. The first match returns the address of that member
    // inside m, so a write through it changes the caller's levels.
    for (const Entry& e : kEntries)
        if (platform::text::iequals(e.column, column)) return &(m.*e.field);
    // The caller reads nullptr as a visible column that sets no level.
    return nullptr;
}

// The position a tag names: the first ";"-part, then the text after "=";
// 0 when it is missing or not a whole number.
int tag_position(std::string_view tag) {
    // Only the text before the first ';' counts. For example, "pos=3;x" gives "pos=3".
    std::string_view first = tag.substr(0, tag.find(';'));
    const size_t eq = first.find('=');
    if (eq == std::string_view::npos) return 0;
    std::string_view rest = first.substr(eq + 1);
    // A second '=' cuts the number short. For example, "a=4=b" gives "4".
    rest = rest.substr(0, rest.find('='));
    const auto n = platform::parse_number(rest);
    // Fractions such as 2.5, and values below 1 or above 1000, give 0. As a result, a valid
    // position always lies in 1..1000.
    if (!n || *n != static_cast<double>(static_cast<int>(*n)) || *n < 1 || *n > 1000) return 0;
    return static_cast<int>(*n);
}

// Names of the visible columns of the detail band.
std::vector<std::string> visible_detail_columns(platform::dw::DataStore& ds) {
    std::vector<std::string> out;
    // The object list comes back as names separated by tabs. Consecutive tabs produce empty names,
    // and the test below drops those.
    const std::string names = ds.describe("Datawindow.Objects");
    size_t start = 0;
    while (start < names.size()) {
        size_t tab = names.find('\t', start);
        std::string name = names.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        // A name is kept only when it is a column, lies in the detail band and has visible "1".
        // Hidden columns therefore never change a level.
        if (!name.empty() && ds.describe(name + ".type") == "column" && ds.describe(name + ".band") == "detail" &&
            ds.describe(name + ".visible") == "1")
            out.push_back(std::move(name));
        // The last name has no tab after it, so the loop ends here rather than searching past the
        // end.
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

// "dwClient_dataForm.name" for a plain element name; any other text is
// written as an escaped index so that it cannot add script.
std::string form_element(std::string_view name) {
    // An empty name is not plain, so it takes the indexed form.
    bool plain = !name.empty();
    for (char c : name)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (plain) return "dwClient_dataForm." + std::string(name);
    // Any other name becomes a bracketed index built by js_text rather than dotted member access.
    return "dwClient_dataForm[" + js_text(name) + "]";
}

}  // namespace

// Reads the n-th character (counted from 1) of the setting as a digit. For "0120", n=3 gives 2,
// n=5 gives 0 because it is out of range, and a letter gives 0. Only a null setting gives nullopt.
std::optional<int16_t> mandatory_level(const std::optional<std::string>& mandatory, int n) {
    if (!mandatory) return std::nullopt;
    if (n < 1 || static_cast<size_t>(n) > mandatory->size()) return 0;
    const char c = (*mandatory)[static_cast<size_t>(n - 1)];
    return static_cast<int16_t>(c >= '0' && c <= '9' ? c - '0' : 0);
}

// The answer is 1 on every path, so callers cannot learn from it whether levels were read. On a
// failed read, levels keep whatever they held before.
int16_t of_getmandatory(platform::db::Transaction* trans, logged_calls_mandatory& levels) {
    (void)read_mandatory(trans, levels);  // the contract answers 1 whatever the read did
    return 1;
}

bool read_mandatory(platform::db::Transaction* trans, logged_calls_mandatory& levels) {
    // With no transaction there is nothing to read. This counts as success and leaves levels
    // untouched.
    if (!trans) return true;
    auto ds = std::make_unique<platform::dw::DataStore>();
    // A failure to bind the data object or the transaction, or a failed retrieve, is the only way
    // this returns false.
    if (!ds->set_dataobject("d_mnt_mandatory_fields") || ds->set_trans_object(trans) != 1) return false;
    const long rows = ds->retrieve();
    if (rows < 0) return false;
    // When there are zero rows or several rows, the setting is ambiguous, so every level keeps its
    // old value and the result is still true.
    if (rows != 1) return true;
    std::optional<std::string> mandatory;
    // A null or absent item leaves mandatory empty. Every visible column then gets level 0.
    if (auto v = ds->get_item(1, "mandatory"); v && !v->is_null()) mandatory = v->to_text();
    // Only the levels whose column is visible in the detail band are rewritten; the other levels
    // keep their previous values.
    for (const std::string& column : visible_detail_columns(*ds)) {
        int16_t* level = level_of(levels, column);
        if (!level) continue;
        // A null setting checks nothing, as 0 does.
        *level = mandatory_level(mandatory, tag_position(ds->describe(column + ".tag"))).value_or(0);
    }
    return true;
}

// Only levels 1 and 2 produce script; any other level yields an empty string. Level 2 refuses an
// empty value at every submit. Level 1 refuses it only when call_closed is 1, so a "problem" at
// level 1 may stay empty on an open call.
std::string of_getmandatoryjavascript(int16_t ai_mandatory, std::string_view as_column,
                                      std::string_view as_html_column, std::string_view as_errmsg) {
    if (ai_mandatory != 1 && ai_mandatory != 2) return {};
    std::string s;
    // The column sits inside a double-quoted script literal, so it passes through js_inner.
    s.append("\r\n\tls_data = dwClient.GetItem(1,\"").append(js_inner(as_column)).append("\");");
    if (ai_mandatory == 1) {
        s += "\r\n\tli_call_closed = dwClient.GetItem(1,\"call_closed\");";
        s += "\r\n\tif(((ls_data==null)||(ls_data==\"\"))&&(li_call_closed==1))";
    } else {
        s += "\r\n\tif((ls_data==null)||(ls_data==\"\"))";
    }
    s += "\r\n\t{";
    // The message becomes a complete script literal through js_text.
    s.append("\r\n\t\talert(").append(js_text(as_errmsg)).append(");");
    // Focusing runs inside try, so an element that is missing from the form still lets the check
    // refuse the submit through the catch.
    s += "\r\n\t\ttry";
    s += "\r\n\t\t{";
    s.append("\r\n  \t\t\t").append(form_element(as_html_column)).append(".focus();");
    s += "\r\n\t\t}";
    s += "\r\n\t\tcatch(e)";
    s += "\r\n\t\t{";
    s += "\r\n\t\t\treturn 1;";
    s += "\r\n\t\t}";
    // Returning 1 stops the submit handler at the first failing check, whether or not focus
    // succeeded.
    s += "\r\n\treturn 1;";
    s += "\r\n\t}";
    return s;
}

}  // namespace logged_calls_script
