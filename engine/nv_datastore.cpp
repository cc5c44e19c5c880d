/*
 * Implements nv_datastore, which receives the engine's DataStore events as its own events object.
 * It passes most events to its registered service classes through forward, and folds their answers
 * with one_then_two or only_one. The posted check and the refused-value text are not forwarded.
 * They run the callbacks the page base installs, and a refusal is raised as a database error.
 * dberror records the error for getlasterrorstring and dberror_count before the services see it.
 * setserviceclasses may run inside a forwarded event, so forward and retired_ together keep the
 * running objects alive.
 */
#include "engine/nv_datastore.h"

#include <exception>
#include <new>

#include "config/db_error_message.h"
#include "engine/page_log.h"
#include "platform/automation/class_info.h"
#include "platform/text.h"

namespace {

using platform::text::trim_blanks;

// 1 beats 2 beats no answer (retrievestart, sqlpreview).
long one_then_two(const std::vector<long>& answers) {
    // Any 1 wins at once; otherwise the result is 2 if some service answered 2, else 0. Example:
    // {2, 1} gives 1, {0, 2} gives 2, and no answers give 0.
    bool two = false;
    for (long a : answers) {
        if (a == 1) return 1;
        two = two || a == 2;
    }
    return two ? 2 : 0;
}

// Any answer other than 1 counts as none: {2, 0} gives 0.
long only_one(const std::vector<long>& answers) {
    for (long a : answers)
        if (a == 1) return 1;
    return 0;
}

}  // namespace

// The object is its own events receiver; the destructor passes nullptr to unhook it again.
nv_datastore::nv_datastore() { set_events(this); }

nv_datastore::~nv_datastore() { set_events(nullptr); }

int16_t nv_datastore::setserviceclasses(const std::string& as_serviceclassnames,
                                        std::string& as_notfoundclasses) {
    as_notfoundclasses.clear();
    int16_t result = 1;
    std::vector<std::unique_ptr<nv_serviceclass>> list;
    std::string_view rest = as_serviceclassnames;
    // Every piece is parsed even after a miss, so as_notfoundclasses lists all unknown names. For
    // "a; ;x;y" with x and y unknown, the blank piece is skipped and the result is "x;y;" with -1.
    while (true) {
        size_t semi = rest.find(';');
        std::string_view name = trim_blanks(rest.substr(0, semi));
        if (!name.empty()) {
            if (auto obj = create_serviceclass(name)) {
                list.push_back(std::move(obj));
            } else {
                as_notfoundclasses.append(name);
                as_notfoundclasses += ';';
                result = -1;
            }
        }
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    // A single unknown name keeps the old list, and the objects already created in list are
    // discarded.
    if (result == 1) {
        // A service that registers classes from inside an event must not
        // destroy the object that is running.
        if (forwarding_ > 0) retired_.push_back(std::move(inv_serviceobjects));
        inv_serviceobjects = std::move(list);
    }
    return result;
}

template <class Fn>
std::vector<long> nv_datastore::forward(std::string_view event, Fn&& fn) {
    std::vector<long> answers;
    std::vector<nv_serviceclass*> objects;
    // The snapshot of raw pointers lets a service replace inv_serviceobjects during the loop,
    // because the replaced objects stay alive in retired_ until the outermost forward finishes.
    for (auto& o : inv_serviceobjects) objects.push_back(o.get());
    ++forwarding_;
    for (nv_serviceclass* o : objects) {
        // A failing service gives no answer; the engine goes on, and the
        // log says which event failed and why.
        try {
            if (std::optional<long> a = fn(*o)) answers.push_back(*a);
        } catch (const std::exception& e) {
            engine::page_log("Service class failed in " + std::string(event) + ": " + e.what());
        } catch (...) {
            engine::page_log("Service class failed in " + std::string(event) + ": an exception of unknown type");
        }
    }
    // Only the outermost call clears retired_, because an outer call may still be iterating a
    // snapshot that points into it.
    if (--forwarding_ == 0) retired_.clear();
    return answers;
}

long nv_datastore::retrievestart() {
    return one_then_two(forward("retrievestart", [this](nv_serviceclass& s) { return s.retrievestart(*this); }));
}

void nv_datastore::retrieveend(long rows) {
    forward("retrieveend", [&](nv_serviceclass& s) { return s.retrieveend(rows, *this); });
}

long nv_datastore::sqlpreview(platform::dw::SqlKind kind, std::string& sql, platform::dw::Buffer buffer,
                              long row) {
    // Select maps to retrieve, and any other kind maps to update.
    nv_sqlrequest request =
        kind == platform::dw::SqlKind::Select ? nv_sqlrequest::retrieve : nv_sqlrequest::update;
    // The services work on this copy, so nothing they write into syntax reaches sql.
    std::string syntax = sql;  // changes stay among the services
    return one_then_two(forward(
        "sqlpreview", [&](nv_serviceclass& s) { return s.sqlpreview(request, kind, syntax, buffer, row, *this); }));
}

long nv_datastore::updatestart() {
    return only_one(forward("updatestart", [this](nv_serviceclass& s) { return s.updatestart(*this); }));
}

void nv_datastore::updateend(long inserted, long updated, long deleted) {
    forward("updateend", [&](nv_serviceclass& s) { return s.updateend(inserted, updated, deleted, *this); });
}

long nv_datastore::htmlcontextapplied(std::string_view action) {
    std::string a(action);
    return only_one(
        forward("htmlcontextapplied", [&](nv_serviceclass& s) { return s.htmlcontextapplied(a, *this); }));
}

long nv_datastore::htmlcontextcheck(std::span<const platform::dw::PostedItem> changed) {
    // With no check installed, every post is accepted.
    if (!inv_postedcheck) return 0;
    const std::string why = inv_postedcheck(changed);
    if (why.empty()) return 0;
    // The refusal is raised at the row of the first changed item, or at row 0 when nothing
    // changed.
    raise_dberror(platform::db::kSqlError, why, "", platform::dw::Buffer::Primary,
                  changed.empty() ? 0 : changed.front().row);
    return 1;
}

std::string nv_datastore::htmlvaluerefused(const platform::dw::RefusedValue& refused) {
    if (!inv_refusedtext) return "";
    std::string why = inv_refusedtext(refused);
    if (!why.empty()) raise_dberror(platform::db::kSqlError, why, "", platform::dw::Buffer::Primary, refused.row);
    return why;
}

long nv_datastore::dberror(long code, std::string_view text, std::string_view sql,
                           platform::dw::Buffer buffer, long row) {
    engine::page_log_lines({std::to_string(code), text});
    // The log keeps the driver's words; the page says what happened in ours.
    const platform::db::Transaction* trans = transaction();
    const std::string shown = config::db_failure_text(
        trans ? trans->dialect() : platform::db::Dialect::Unknown, code, text);
    // When db_failure_text has no wording for the code, the driver's text is shown as it is.
    is_lasterrorstring = shown.empty() ? std::string(text) : shown;
    il_lasterror = static_cast<int32_t>(code);
    ++il_dberrors;
    // The services receive these copies, so nothing they do to them reaches text or sql.
    std::string errtext(text), syntax(sql);
    forward("dberror", [&](nv_serviceclass& s) { return s.dberror(code, errtext, syntax, buffer, row, *this); });
    // Always returns 0; the services' answers are collected and then dropped.
    return 0;
}

const platform::automation::ClassInfo& nv_datastore_info() {
    using platform::automation::ClassBuilder;
    // Built once, on the first call, as a function-local static, and shared by every later caller.
    static const auto info =
        ClassBuilder<nv_datastore>("nv_datastore")
            .not_creatable()
            .method("getlasterrorstring", [](nv_datastore& ds) { return ds.getlasterrorstring(); })
            .method("getlasterror", [](nv_datastore& ds) { return ds.getlasterror(); })
            .method("setserviceclasses", &nv_datastore::setserviceclasses,
                    {"as_serviceclassnames", "as_notfoundclasses"})
            .method("rowcount", [](nv_datastore& ds) { return static_cast<int32_t>(ds.row_count()); })
            .method("describe",
                    [](nv_datastore& ds, std::string as_syntax) { return ds.describe(as_syntax); },
                    {"as_syntax"})
            .build();
    return *info;
}
