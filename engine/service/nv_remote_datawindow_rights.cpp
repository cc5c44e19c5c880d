// The page base's service half: access rights. A rights string holds
// one character per right, "1" granted. Technician rights sit at 41 to 81
// (maintenance) and 101 to 112 (support); a customer's string uses the same
// positions for call access, so technician rights count only for users of
// type 1 (of_gettechnicianrights).
#include <string>
#include <vector>

#include "config/language.h"
#include "engine/nv_html.h"
#include "engine/nv_remote_datawindow.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "platform/value.h"

namespace {

// PROFILES.ACCESS_RIGHTS is read as CHAR(255).
constexpr size_t kRightsWidth = 255;

}  // namespace

// "" when the user or the profile is missing, the column is null or the
// read fails: every test then refuses. The checked-in user's rights came
// with the check-in.
std::string nv_remote_datawindow::of_getrights(int32_t al_user_id) {
    if (ib_sessionuserknown && il_checkinuser == al_user_id)
        return is_sessionrights.size() > kRightsWidth ? is_sessionrights.substr(0, kRightsWidth) : is_sessionrights;
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return {};
    std::vector<platform::Value> row{platform::Value("")};
    platform::db::Param id("al_user_id", platform::Value(al_user_id));
    const long rc = sqlca->select_into(
        "SELECT PROFILES.ACCESS_RIGHTS FROM USERS, PROFILES WHERE ( USERS.PROFILE_NO = "
        "PROFILES.PROFILE_NO ) AND ( USERS.USER_ID = :al_user_id )",
        {&id, 1}, row, std::vector<platform::db::Want>{platform::db::Want::String});
    if (rc != 0 || row[0].kind() != platform::Kind::String) return {};
    std::string rights = row[0].str();
    if (rights.size() > kRightsWidth) rights.resize(kRightsWidth);
    return rights;
}

std::string nv_remote_datawindow::of_gettechnicianrights(int32_t al_user_id) {
    if (of_getusertype(al_user_id) != 1) return {};
    return of_getrights(al_user_id);
}

bool nv_remote_datawindow::of_allowaccess(int16_t ai_index, const std::string& as_rights) {
    if (as_rights.empty() || ai_index < 1 || static_cast<size_t>(ai_index) > as_rights.size()) return false;
    return as_rights[static_cast<size_t>(ai_index) - 1] == '1';
}

int16_t nv_remote_datawindow::of_getobjects(std::vector<std::string>& as_objlist,
                                            const std::string& as_objtype, const std::string& as_band,
                                            bool ab_visibleonly) {
    return of_getdatastoreobjects(ids_datastore, as_objlist, as_objtype, as_band, ab_visibleonly);
}

// Kept names go to positions 1, 2, ...; entries past the count keep what
// they held. An object whose visibility is an expression is not visible.
int16_t nv_remote_datawindow::of_getdatastoreobjects(nv_datastore& a_ds, std::vector<std::string>& as_objlist,
                                                     const std::string& as_objtype,
                                                     const std::string& as_band, bool ab_visibleonly) {
    if (!a_ds.has_definition()) return 0;
    std::string names = a_ds.describe("Datawindow.Objects");
    int16_t count = 0;
    size_t start = 0;
    while (!names.empty() && start <= names.size() && count < INT16_MAX) {
        size_t tab = names.find('\t', start);
        std::string name = names.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        bool keep = (as_objtype == "*" || a_ds.describe(name + ".type") == as_objtype) &&
                    (as_band == "*" || a_ds.describe(name + ".band") == as_band) &&
                    (!ab_visibleonly || a_ds.describe(name + ".visible") == "1");
        if (keep) {
            if (as_objlist.size() <= static_cast<size_t>(count)) as_objlist.resize(count + 1);
            as_objlist[static_cast<size_t>(count++)] = name;
        }
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return count;
}

// The first ";"-part of the tag whose first four characters read "idx="
// in any case; parts are not trimmed. 0 when none or not a whole number.
int32_t nv_remote_datawindow::of_getaccessindex(const std::string& as_column) {
    std::string tag = ids_datastore.describe(as_column + ".tag");
    size_t start = 0;
    while (start < tag.size()) {
        size_t semi = tag.find(';', start);
        std::string_view part = std::string_view(tag).substr(
            start, semi == std::string::npos ? std::string_view::npos : semi - start);
        if (part.size() >= 4 && platform::text::iequals(part.substr(0, 4), "idx=")) {
            std::optional<double> n = platform::parse_number(part.substr(4));
            bool whole = n && *n == static_cast<double>(static_cast<int64_t>(*n)) && *n >= INT32_MIN &&
                         *n <= INT32_MAX;
            return whole ? static_cast<int32_t>(*n) : 0;
        }
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return 0;
}

// 100 + N for the first visible detail column supN of d_mnt_support_profile
// whose tag is as_access (exact case); 0 when none.
int16_t nv_remote_datawindow::of_get_technician_access_index(const std::string& as_access) {
    nv_datastore lds;
    if (!lds.set_dataobject("d_mnt_support_profile")) return 0;
    std::vector<std::string> columns;
    int16_t count = of_getdatastoreobjects(lds, columns, "column", "detail", true);
    for (int16_t n = 1; n <= count && n <= INT16_MAX - 100; ++n)
        if (lds.describe("sup" + std::to_string(n) + ".tag") == as_access)
            return static_cast<int16_t>(100 + n);
    return 0;
}

// "" when the technician holds the right; otherwise the refusal page inside
// the chrome with the technician's menu. as_title and as_picture are unused.
std::string nv_remote_datawindow::of_check_access_rights(
    int32_t al_user, const std::string& as_access, const std::string& as_title,
    const std::string& as_objectname, const std::string& as_browsername, const std::string& as_selflink,
    const std::string& as_selflinkargs, const std::string& as_picture) {
    std::string rights = of_gettechnicianrights(al_user);
    if (of_allowaccess(of_get_technician_access_index(as_access), rights)) return {};
    // An error text may quote database values: it goes into the page escaped.
    std::string result = platform::dw::html_escape(
        of_init("d_insufficient_rights", as_objectname, as_browsername, as_selflink, as_selflinkargs));
    // Only a language path this request has already taken is read.
    if (!is_languageinifile.empty()) {
        std::string text = config::language_text(is_languageinifile, "common dialogs", "norights", "");
        // Should the text not fit, the form's own English text shows.
        if (!text.empty()) (void)setitemstring(1, "as_msg", text);
    }
    result += generate();
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    return html.of_getbasepage(result, 1);
}
