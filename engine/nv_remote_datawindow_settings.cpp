// Binding a DataWindow object, the HTML-generation settings, column links and
// the few item operations the pages use directly.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/nv_remote_datawindow.h"
#include "platform/text.h"

namespace {

// Larger source files are refused as unreadable rather than loaded whole.
constexpr std::uintmax_t kMaxSourceFile = 16u << 20;

// Applied on each binding: by of_bound after setdwobject or setdwobjectex, and by create itself.
constexpr const char* kBindingMarker = "DataWindow.htmldw='yes' DataWindow.NoUserPrompt='yes'";

bool file_exists(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a missing path or an access error answer false instead of
    // throwing.
    return std::filesystem::is_regular_file(path, ec);
}

// The runtime's library list of this instance: extended by library files
// that setdwobject names (definitions are still found by name among those
// compiled into the library).
struct library_list_object : platform::automation::InstanceObject {
    // Comma-separated library names, seeded from is_default_library_list when the object is first
    // made.
    std::string list;
};

}  // namespace

// ---- binding ------------------------------------------------------------------------

int16_t nv_remote_datawindow::of_setbyname(const std::string& as_dwobjectname) {
    if (!ids_datastore.set_dataobject(as_dwobjectname)) return -1;
    // A name that set_dataobject accepts is still refused with -1 when describing its units gives
    // an empty string.
    return ids_datastore.describe("datawindow.units").empty() ? -1 : 1;
}

void nv_remote_datawindow::of_bound() {
    // Two DataWindow properties, which every bound definition takes.
    (void)ids_datastore.modify(kBindingMarker);
    // Set before of_initializefromdeclarative, which answers -1 and applies nothing while this
    // flag is false.
    ib_dwobjectset = true;
    // The binding stands whatever the keyword settings answer; a setting
    // that fails shows where it is used (no transaction, no object name).
    (void)of_initializefromdeclarative();
}

int16_t nv_remote_datawindow::setdwobjectex(const std::string& as_dwobjectname) {
    // A fixed component refuses rebinding with -1 and makes no engine call, but of_continuework
    // still runs.
    int16_t rc = ib_fixed ? -1 : of_setbyname(as_dwobjectname);
    if (rc == 1) of_bound();
    of_continuework(true);
    return rc;
}

int16_t nv_remote_datawindow::setdwobject(const std::string& as_sourcefilename,
                                          const std::string& as_dwobjectname) {
    int16_t rc = -1;
    // Upper-cased extension of at most three letters: "report.psr" gives "PSR", and "lib.pbl"
    // gives "PBL".
    std::string kind = of_getextension(as_sourcefilename);
    if (ib_fixed) {
        rc = -1;
    } else if (kind == "PBL" || kind == "PBD") {
        if (file_exists(as_sourcefilename)) {
            if (auto* inst = instance()) {
                // The factory starts the list from the default list; get_or_make looks the object
                // up under "LibraryList".
                auto& libs = inst->get_or_make<library_list_object>("LibraryList", [&] {
                    auto o = std::make_unique<library_list_object>();
                    o->list = is_default_library_list;
                    return o;
                });
                if (is_default_library_list.find(as_sourcefilename) == std::string::npos)
                    libs.list = is_default_library_list + "," + as_sourcefilename;
            }
            rc = of_setbyname(as_dwobjectname);
        }
    } else if (kind == "PSR") {
        // A saved report: the definition with its rows; never retrieved again.
        if (file_exists(as_sourcefilename)) {
            std::string text = of_readfile(as_sourcefilename);
            // create answers empty on success; an empty or unreadable file leaves rc at -1.
            if (!text.empty() && ids_datastore.create(text).empty()) {
                // With retrieval disallowed, retrieve and retrieveex keep the saved rows instead
                // of querying again.
                ib_allowretrieve = false;
                rc = 1;
            }
        }
    } else if (kind == "SRD") {
        std::string text = of_readfile(as_sourcefilename);
        // Goes through the public create, which also applies the binding marker before of_bound
        // runs.
        if (!text.empty()) rc = create(text).empty() ? 1 : -1;
    } else if (kind.empty()) {
        // Without an extension, only a blank file name binds by object name; a non-empty name
        // without a dot gives -1.
        if (as_sourcefilename.empty()) rc = of_setbyname(as_dwobjectname);
    }
    if (rc == 1) of_bound();
    of_continuework(true);
    return rc;
}

std::string nv_remote_datawindow::create(const std::string& as_dwsyntax) {
    std::string result;
    if (ib_fixed) {
        result = "Component has been marked as fixed.  Cannot call Create()";
    } else {
        result = ids_datastore.create(as_dwsyntax);
        // The marker is applied through modify, whose answer becomes the result, so an empty
        // string still means success.
        if (result.empty()) result = modify(kBindingMarker);
    }
    of_continuework(true);
    return result;
}

std::string nv_remote_datawindow::modify(const std::string& as_modifysyntax) {
    std::string result = ib_fixed ? "Component has been marked as fixed.  Cannot call Modify()"
                                  : ids_datastore.modify(as_modifysyntax);
    of_continuework(true);
    return result;
}

// The keyword settings apply after every successful binding, even to a
// fixed component.
int16_t nv_remote_datawindow::of_initializefromdeclarative() {
    bool fixed = ib_fixed;
    // ib_fixed is cleared for the duration because modify refuses while it is set; there is no
    // early return, so the restore below always runs.
    ib_fixed = false;
    int16_t rc = -1;
    if (ib_dwobjectset) {
        rc = 1;
        // Classes that are not found leave none registered; the page then
        // runs without them, as it would without the keyword.
        if (!is_serviceclassnames.empty()) (void)setserverserviceclasses(is_serviceclassnames);
        // The steps run in order, each only while rc is 1: object name, modify string, then the
        // transaction, and that only when none has been set yet.
        if (!is_htmlobjectname.empty() && !sethtmlobjectname(is_htmlobjectname).empty()) rc = -1;
        if (rc == 1 && !is_modifystring.empty() && !modify(is_modifystring).empty()) rc = -1;
        if (rc == 1 && !ib_transactionset && !is_trans_dbms.empty())
            rc = settrans(is_trans_dbms, is_trans_dbparm, is_trans_lock, is_trans_logid, is_trans_logpass,
                          is_trans_database, is_trans_servername);
    }
    ib_fixed = fixed;
    return rc;
}

std::string nv_remote_datawindow::of_readfile(const std::string& as_filename) {
    std::error_code ec;
    auto size = std::filesystem::file_size(as_filename, ec);
    // A missing file, a size error or more than 16,777,216 bytes gives an empty string, which
    // every caller treats as failure.
    if (ec || size > kMaxSourceFile) return {};
    std::ifstream in(as_filename, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    // Copies the whole stream into the string in binary mode, so line endings are kept as stored.
    text << in.rdbuf();
    return text.str();
}

int32_t nv_remote_datawindow::of_lastpos(const std::string& string1, const std::string& string2) {
    if (string2.empty()) return 0;
    size_t p = string1.rfind(string2);
    // 1-based position of the last occurrence, 0 when absent: of_lastpos("a.b.srd", ".") gives 4.
    return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

std::string nv_remote_datawindow::of_getextension(const std::string& as_filename) {
    int32_t dot = of_lastpos(as_filename, ".");
    if (dot == 0) return {};
    // The 1-based dot position is also the 0-based index just after the dot; "x.srdx" gives "SRD",
    // and "x." gives an empty extension.
    return platform::text::upper(std::string_view(as_filename).substr(static_cast<size_t>(dot), 3));
}

// ---- HTML generation settings ---------------------------------------------------

std::string nv_remote_datawindow::of_escapequotes(const std::string& as_instring) {
    std::string out;
    out.reserve(as_instring.size());
    for (char c : as_instring) {
        // Each tilde, double quote and single quote gets a tilde before it: a'b becomes a~'b, and
        // ~ becomes ~~.
        if (c == '~' || c == '"' || c == '\'') out += '~';
        out += c;
    }
    return out;
}

std::string nv_remote_datawindow::sethtmlobjectname(const std::string& as_objectname) {
    // An empty name answers empty, which looks like success, without calling modify or
    // of_continuework.
    if (as_objectname.empty()) return {};
    std::string r =
        ids_datastore.modify("DataWindow.htmlgen.ObjectName='" + of_escapequotes(as_objectname) + "'");
    of_continuework(true);
    return r;
}

std::string nv_remote_datawindow::setbrowser(const std::string& as_browsername) {
    if (as_browsername.empty()) return {};
    std::string r =
        ids_datastore.modify("DataWindow.htmlgen.Browser='" + of_escapequotes(as_browsername) + "'");
    of_continuework(true);
    return r;
}

std::string nv_remote_datawindow::setpagesize(int32_t al_pagesize) {
    // The number goes in as quoted text; no range is checked here.
    std::string r = ids_datastore.modify("DataWindow.htmlgen.PageSize='" + std::to_string(al_pagesize) + "'");
    of_continuework(true);
    return r;
}

std::string nv_remote_datawindow::setselflink(const std::string& as_selflink,
                                              const std::string& as_selflinkargs) {
    std::string r;
    // SelfLink is written only when given, but SelfLinkArgs is written even when empty; both error
    // texts are concatenated, so an empty result means both succeeded.
    if (!as_selflink.empty())
        r = ids_datastore.modify("DataWindow.htmlgen.SelfLink='" + of_escapequotes(as_selflink) + "'");
    r += ids_datastore.modify("DataWindow.htmlgen.SelfLinkArgs=\"" + of_escapequotes(as_selflinkargs) + "\"");
    of_continuework(true);
    return r;
}

std::string nv_remote_datawindow::setserversidestate(bool bmaintainstate) {
    // Only the member changes: no engine call and no of_continuework.
    ib_serversidestate = bmaintainstate;
    return {};
}

std::string nv_remote_datawindow::setweight(bool ballowform, bool bvalidation, bool bevents,
                                            bool bclientscriptable, bool bclientformatting) {
    std::string r;
    // Disallowing the form turns print preview on; allowing it leaves preview as it was.
    if (!ballowform) r = ids_datastore.modify("DataWindow.print.preview=true");
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    // The four client flags are always written; their error texts are joined like the others.
    r += ids_datastore.modify("DataWindow.htmlgen.ClientValidation='" + flag(bvalidation) + "'");
    r += ids_datastore.modify("DataWindow.htmlgen.ClientEvents='" + flag(bevents) + "'");
    r += ids_datastore.modify("DataWindow.htmlgen.ClientScriptable='" + flag(bclientscriptable) + "'");
    r += ids_datastore.modify("DataWindow.htmlgen.ClientFormatting='" + flag(bclientformatting) + "'");
    of_continuework(true);
    return r;
}

std::string nv_remote_datawindow::setcolumnlink(const std::string& as_columnname, const std::string& as_link,
                                                const std::string& as_linkargs,
                                                const std::string& as_linktarget) {
    std::string r;
    if (!as_link.empty()) {
        // Link and LinkTarget are written only with a non-empty link; LinkArgs below is always
        // written.
        r = ids_datastore.modify(as_columnname + ".HTML.Link='" + of_escapequotes(as_link) + "'");
        r +=
            ids_datastore.modify(as_columnname + ".HTML.LinkTarget='" + of_escapequotes(as_linktarget) + "'");
    }
    r += ids_datastore.modify(as_columnname + ".HTML.LinkArgs=\"" + of_escapequotes(as_linkargs) + "\"");
    of_continuework(true);
    return r;
}

std::string nv_remote_datawindow::of_gethtmlobjectname() {
    return ids_datastore.describe("DataWindow.htmlgen.ObjectName");
}

// ---- item operations the pages use directly -----------------------------------------

int16_t nv_remote_datawindow::clearvalues(const std::string& as_column) {
    // Stays -1 when there is no definition or the column is unknown.
    int16_t rc = -1;
    if (platform::dw::Definition* def = ids_datastore.definition()) {
        int col = def->column_index(as_column);
        if (col >= 0) {
            def->columns[static_cast<size_t>(col)].values.clear();
            rc = 1;
        }
    }
    of_continuework(true);
    return rc;
}

int16_t nv_remote_datawindow::setitemnumber(int32_t al_row, const std::string& as_column, double ad_value) {
    // The engine's answer is narrowed by a plain cast and is not passed to of_voted.
    int rc = ids_datastore.set_item(al_row, as_column, platform::Value(ad_value));
    of_continuework(true);
    return static_cast<int16_t>(rc);
}

std::optional<std::string> nv_remote_datawindow::of_getitemstring_html(int32_t al_row,
                                                                       const std::string& as_column) {
    std::optional<std::string> text = getitemstring(al_row, as_column);
    // A missing value passes through as nullopt, not as an empty string.
    if (!text) return text;
    std::string out;
    for (char c : *text) {
        // Each line feed becomes <BR>; a CR LF pair keeps its CR before the <BR>.
        if (c == '\n')
            out += "<BR>";
        else
            out += c;
    }
    return out;
}
