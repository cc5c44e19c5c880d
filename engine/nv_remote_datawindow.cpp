// Life cycle, the request cycle (onetripex, onetrip, setaction, generate),
// saves and the transaction-server votes of the page base.
#include "engine/nv_remote_datawindow.h"

#include "engine/context_services.h"
#include "engine/page_text.h"
#include "platform/dw/html/html.h"
#include "platform/automation/library.h"
#include "platform/text.h"

namespace engine {

namespace {
thread_local std::string_view t_constructing;
}  // namespace

std::string_view constructing_class() { return t_constructing; }

constructing_class_scope::constructing_class_scope(std::string_view class_name) : saved_(t_constructing) {
    t_constructing = class_name;
}

constructing_class_scope::~constructing_class_scope() { t_constructing = saved_; }

}  // namespace engine

namespace {

// The library the running component was loaded from ("" outside one).
std::string library_list() {
    const char* name = platform::automation::library_info().name;
    return name ? name : "";
}

bool yes(const std::string& v) {
    const std::string u = platform::text::upper(v);
    return u == "YES" || u == "TRUE";
}

}  // namespace

nv_remote_datawindow::nv_remote_datawindow() {
    is_default_library_list = library_list();
    if (platform::db::Transaction* sqlca = of_sqlca()) {
        of_markrequest();
        sqlca->set_table_versions(nullptr);  // until this page's own check-in
    }
    ids_datastore.setpostedcheck(
        [this](std::span<const platform::dw::PostedItem> items) { return of_postedcheck(items); });
    ids_datastore.setrefusedtext([this](const platform::dw::RefusedValue& r) { return of_refusedvalue(r); });
    of_readkeywordproperties();
    // No host offers "ErrorLogging": tracing stays off.
    ib_trace = false;
    // A constructor cannot report: an object named by the keyword properties
    // that does not bind leaves the page unbound, and its calls fail then.
    if (!is_sourcefilename.empty() && !is_dwobjectname.empty())
        (void)setdwobject(is_sourcefilename, is_dwobjectname);
    else if (!is_dwobjectname.empty())
        (void)setdwobjectex(is_dwobjectname);
}

nv_remote_datawindow::~nv_remote_datawindow() = default;

void nv_remote_datawindow::of_readkeywordproperties() {
    auto keyword = engine::find_keyword_service(engine::constructing_class());
    if (!keyword) return;
    auto flag = [&](const char* suffix) { return yes(of_load_property(*keyword, is_prop_prefix + suffix)); };
    auto text = [&](const char* suffix) { return of_load_property(*keyword, is_prop_prefix + suffix); };
    ib_trace = flag(".trace");
    ib_fixed = flag(".fixed");
    ib_serversidestate = flag(".maintainServerSideState");
    is_sourcefilename = text(".sourceFileName");
    is_dwobjectname = text(".dwObjectName");
    is_htmlobjectname = text(".HTMLObjectName");
    is_modifystring = text(".modifyString");
    is_trans_dbms = text(".trans.dbms");
    is_trans_dbparm = text(".trans.dbparm");
    is_trans_lock = text(".trans.lock");
    is_trans_logid = text(".trans.logid");
    is_trans_logpass = text(".trans.logpass");
    is_trans_database = text(".trans.database");
    is_trans_servername = text(".trans.servername");
    is_serviceclassnames = text(".serverServiceClasses");
}

std::string nv_remote_datawindow::of_load_property(const engine::keyword_service& a_keyword,
                                                   const std::string& as_prop) {
    std::vector<std::string> values = a_keyword.values(as_prop);
    return values.size() == 1 ? values.front() : std::string();
}

void nv_remote_datawindow::activate() {
    ib_allowretrieve = true;
    ib_didupdate = ib_updatefailed = ib_saverefused = ib_dwobjectset = ib_transactionset = false;
}

void nv_remote_datawindow::deactivate() {
    ids_datastore.reset();
    // Saves commit as they run; a failed final commit has no caller left to
    // tell, and the connection closes either way.
    if (platform::db::Transaction* sqlca = of_sqlca(); sqlca && sqlca->dbhandle() != 0) (void)sqlca->disconnect();
}

platform::db::Transaction* nv_remote_datawindow::of_sqlca() const {
    return instance() ? &instance()->sqlca() : nullptr;
}

// ---- votes --------------------------------------------------------------------

void nv_remote_datawindow::of_continuework(bool ballowcommit) {
    engine::transaction_server* ts = engine::find_transaction_server(instance());
    if (!ts) return;
    if (ballowcommit)
        ts->enablecommit();
    else
        ts->disablecommit();
}

void nv_remote_datawindow::of_completework() {
    engine::transaction_server* ts = engine::find_transaction_server(instance());
    if (!ts) return;
    if (ib_updatefailed)
        ts->setabort();
    else if (ib_serversidestate && !ib_didupdate)
        ts->enablecommit();
    else
        ts->setcomplete();
}

// ---- the request cycle ------------------------------------------------------------

std::string nv_remote_datawindow::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                            const std::string& as_browsername, const std::string& as_selflink,
                                            const std::string& as_selflinkargs, const std::string& as_action,
                                            const std::string& as_context) {
    std::string ls_result = sethtmlobjectname(as_objectname);
    if (ls_result.empty()) ls_result = setbrowser(as_browsername);
    if (ls_result.empty()) ls_result = setselflink(as_selflink, as_selflinkargs);
    if (ls_result.empty() && retrieveex(as_argstring) < 0) ls_result = getlasterrorstring();
    if (ls_result.empty() && setaction(as_action, as_context) < 0) ls_result = getlasterrorstring();
    // An error text becomes part of the page: escaped here, once.
    return platform::dw::html_escape(ls_result) + generate();
}

std::string nv_remote_datawindow::onetrip(const std::string& as_objectname, const std::string& as_browsername,
                                          const std::string& as_selflink, const std::string& as_selflinkargs,
                                          const std::string& as_action, const std::string& as_context) {
    std::string ls_result;
    if (!as_objectname.empty()) ls_result = sethtmlobjectname(as_objectname);
    if (ls_result.empty()) ls_result = setbrowser(as_browsername);
    if (ls_result.empty()) ls_result = setselflink(as_selflink, as_selflinkargs);
    if (ls_result.empty() && ib_allowretrieve && retrieve() < 0) ls_result = getlasterrorstring();
    if (ls_result.empty() && setaction(as_action, as_context) < 0) ls_result = getlasterrorstring();
    if (ls_result.empty()) return generate();
    return platform::dw::html_escape(ls_result);  // the text alone is the page
}

// The host puts its session header before the posted context: the session
// the forms of this request are sealed for and posted contexts must carry.
int16_t nv_remote_datawindow::setaction(const std::string& as_action, const std::string& as_context) {
    platform::dw::HtmlSession session;
    std::string_view posted;
    // Without a header the session stays unset: contexts sealed for a
    // session are then refused, as they must be.
    (void)platform::dw::split_session_header(as_context, session, posted);
    ids_datastore.set_html_session(std::move(session));
    if (!as_action.empty()) ids_datastore.set_text_limit(of_gettextlimit());
    ib_didupdate = as_action == "Update";
    long errors = ib_didupdate ? of_savestart() : 0;
    int rc = ids_datastore.set_html_action(as_action, posted);
    ib_updatefailed = ib_didupdate && rc != 1 && rc != -4;
    // -1: the service class refused, -2: the database; both after the post
    // was applied, and the engine leaves its rows as posted.
    ib_saverefused = ib_didupdate && (rc == -1 || rc == -2) && ids_datastore.row_count() > 0;
    if (ib_didupdate) of_savedone(ib_updatefailed, errors);
    of_continuework(!ib_updatefailed);
    return static_cast<int16_t>(rc);
}

// A paged list whose rows cannot be read as the form is made shows the
// error, escaped, in place of the form: an empty list would read as "none".
// A drop-down list read then is left to the page (child_failures).
std::string nv_remote_datawindow::generate() {
    const long errors = ids_datastore.dberror_count(), children = ids_datastore.child_failures();
    std::string html = ids_datastore.has_definition() ? ids_datastore.generate_html() : std::string();
    if (ids_datastore.dberror_count() - errors > ids_datastore.child_failures() - children)
        html = platform::dw::html_escape(getlasterrorstring());
    of_completework();
    return html;
}

// ---- saves and their errors ---------------------------------------------------------

long nv_remote_datawindow::of_savestart() {
    is_savefailure.clear();
    return ids_datastore.dberror_count();
}

// A save refused without a database error (a service class, a bad posted
// context) would otherwise leave getlasterrorstring empty, and the page would
// report the failed save as a success.
void nv_remote_datawindow::of_savedone(bool ab_failed, long al_errorsbefore) {
    if (!ab_failed || ids_datastore.dberror_count() != al_errorsbefore) return;
    static constexpr std::string_view english = "The changes could not be saved.";
    is_savefailure = engine::page_text(of_getlanguageinifile(), "common dialogs", "savefailed", english);
    // A blank text would report the failed save as a success.
    if (platform::text::trim_blanks(is_savefailure).empty()) is_savefailure = english;
    il_savefailure_errors = al_errorsbefore;
}

std::string nv_remote_datawindow::of_refusalhtml() { return of_refusalhtml(of_geterrorhtml()); }

std::string nv_remote_datawindow::of_refusalhtml(const std::string& as_messagehtml) {
    return "<P id=hd_refusal><B>" + as_messagehtml + "</B></P>";
}

int16_t nv_remote_datawindow::update() { return updateex(true, true); }

int16_t nv_remote_datawindow::updateex(bool ab_accept, bool ab_resetflag) {
    ib_didupdate = true;
    long errors = of_savestart();
    int rc = ids_datastore.update(ab_accept, ab_resetflag);
    ib_updatefailed = rc != 1;
    of_savedone(ib_updatefailed, errors);
    of_continuework(!ib_updatefailed);
    return static_cast<int16_t>(rc);
}

std::string nv_remote_datawindow::getlasterrorstring() {
    const bool save_was_last = !is_savefailure.empty() && ids_datastore.dberror_count() == il_savefailure_errors;
    std::string text = save_was_last ? is_savefailure : ids_datastore.getlasterrorstring();
    of_continuework(true);
    return text;
}

int32_t nv_remote_datawindow::getlasterror() {
    int32_t code = ids_datastore.getlasterror();
    of_continuework(true);
    return code;
}

int16_t nv_remote_datawindow::setserverserviceclasses(const std::string& as_serviceclassnames) {
    std::string notfound;
    int16_t rc = ids_datastore.setserviceclasses(as_serviceclassnames, notfound);
    of_continuework(true);
    return rc;
}
