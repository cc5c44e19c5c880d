// The page base's automation description: its public variables and its 125
// public functions, in the order every page interface lists them, then the
// two the web host adds to each request (session token, unreachable).
#include <stdexcept>

#include "engine/page_class.h"

namespace {

using platform::automation::ClassBuilder;
using platform::automation::Dispatch;
using B = nv_remote_datawindow;
using S = std::vector<std::string>;

// Parameter lists shared by several members (functions, not globals:
// page classes describe themselves while the library loads).

S onetrip_args() {
    // onetripex_args is this list with as_argstring inserted second; keep the two lists aligned
    // with the parameters of onetrip and onetripex.
    return {"as_objectname", "as_browsername", "as_selflink", "as_selflinkargs", "as_action", "as_context"};
}
S onetripex_args() {
    return {"as_objectname",   "as_argstring", "as_browsername", "as_selflink",
            "as_selflinkargs", "as_action",    "as_context"};
}
// The ...bycolnum members take a column number (ai_column) where the others take a name
// (as_column); the ...ex readers add the buffer name and the original-value flag after those two.
S row_col() { return {"al_row", "as_column"}; }
S row_colnum() { return {"al_row", "ai_column"}; }
S row_col_buffer() { return {"al_row", "as_column", "as_dwbuffer", "ab_originalvalue"}; }
S row_colnum_buffer() { return {"al_row", "ai_column", "as_dwbuffer", "ab_originalvalue"}; }
// Three-argument forms for the string, date, time and date-time setters, whose value arrives as
// text even when the column holds a date or a time.
S row_col_value() { return {"al_row", "as_column", "as_value"}; }
S row_colnum_value() { return {"al_row", "ai_column", "as_value"}; }

// An object argument of this library that is not an nv_datastore is the
// runtime's null-object error (the call fails).
nv_datastore& datastore_of(const Dispatch& d) {
    // A null object() and an object of another class both make the cast null, so both reach the
    // throw.
    auto* ds = dynamic_cast<nv_datastore*>(d.object());
    if (!ds) throw std::invalid_argument("a_ds is not an nv_datastore");
    return *ds;
}

// Each .method call is chained on the builder it returns, so moving a line here, or moving a
// member between the add_ functions, changes the order in which members are registered.
void add_first_half(ClassBuilder<B>& b) {
    b.method("generate", &B::generate)
        .method("of_escapequotes", &B::of_escapequotes, {"as_instring"})
        .method("setbrowser", &B::setbrowser, {"as_browsername"})
        .method("sethtmlobjectname", &B::sethtmlobjectname, {"as_objectname"})
        .method("setpagesize", &B::setpagesize, {"al_pagesize"})
        .method("setserversidestate", &B::setserversidestate, {"bmaintainstate"})
        .method("setweight", &B::setweight,
                {"ballowform", "bvalidation", "bevents", "bclientscriptable", "bclientformatting"})
        .method("getlasterrorstring", &B::getlasterrorstring)
        .method("setselflink", &B::setselflink, {"as_selflink", "as_selflinkargs"})
        .method("setserverserviceclasses", &B::setserverserviceclasses, {"as_serviceclassnames"})
        .method("create", &B::create, {"as_dwsyntax"})
        .method("getlasterror", &B::getlasterror)
        .method("deletedcount", &B::deletedcount)
        .method("getcolumn", &B::getcolumn)
        .method("getcolumnname", &B::getcolumnname)
        .method("filteredcount", &B::filteredcount)
        .method("getformat", &B::getformat, {"as_column"})
        .method("getvalidate", &B::getvalidate, {"as_column"})
        .method("getvalue", &B::getvalue, {"as_column", "ai_index"})
        .method("getrow", &B::getrow)
        .method("groupcalc", &B::groupcalc)
        .method("importstring", &B::importstring, {"as_string"})
        .method("modifiedcount", &B::modifiedcount)
        .method("reset", &B::reset)
        .method("resetupdate", &B::resetupdate)
        .method("rowcount", &B::rowcount)
        .method("setcolumn", &B::setcolumn, {"as_column"})
        .method("onetrip", &B::onetrip, onetrip_args())
        .method("setfilter", &B::setfilter, {"as_format"})
        .method("describe", &B::describe, {"as_syntax"})
        .method("clearvaluesbycolnum", &B::clearvaluesbycolnum, {"ai_column"})
        .method("deleterow", &B::deleterow, {"al_row"})
        .method("find", &B::find, {"as_expression", "al_start", "al_end"})
        .method("findgroupchange", &B::findgroupchange, {"al_row", "ai_level"})
        .method("getformatbycolnum", &B::getformatbycolnum, {"ai_column"})
        .method("getitemstringbycolnum", &B::getitemstringbycolnum, row_colnum())
        .method("getvalidatebycolnum", &B::getvalidatebycolnum, {"ai_column"})
        .method("getvaluebycolnum", &B::getvaluebycolnum, {"ai_column", "ai_index"})
        .method("insertrow", &B::insertrow, {"al_row"})
        .method("reselectrow", &B::reselectrow, {"al_row"})
        .method("setcolumnbycolnum", &B::setcolumnbycolnum, {"ai_column"})
        .method("setformat", &B::setformat, {"as_column", "as_format"})
        .method("setformatbycolnum", &B::setformatbycolnum, {"ai_column", "as_format"})
        .method("setitemnumberbycolnum", &B::setitemnumberbycolnum, {"al_row", "ai_column", "ad_value"})
        .method("setitemstring", &B::setitemstring, row_col_value())
        .method("setitemstringbycolnum", &B::setitemstringbycolnum, row_colnum_value())
        .method("setposition", &B::setposition, {"as_objectname", "as_band", "ab_bringtofront"})
        .method("setrow", &B::setrow, {"al_row"})
        .method("setsort", &B::setsort, {"as_format"})
        .method("setsqlselect", &B::setsqlselect, {"as_statement"})
        .method("setvalidate", &B::setvalidate, {"as_column", "as_rule"})
        .method("setvalidatebycolnum", &B::setvalidatebycolnum, {"ai_column", "as_rule"})
        .method("setvaluebycolnum", &B::setvaluebycolnum, {"ai_column", "ai_index", "as_value"})
        .method("setvalue", &B::setvalue, {"as_column", "ai_index", "as_value"})
        .method("filter", &B::filter)
        .method("sort", &B::sort)
        .method("update", &B::update)
        .method("updateex", &B::updateex, {"ab_accept", "ab_resetflag"})
        .method(
            "importstringex", &B::importstringex,
            {"as_string", "al_startrow", "al_endrow", "al_startcolumn", "al_endcolumn", "al_dwstartcolumn"})
        .method("setdetailheight", &B::setdetailheight, {"al_startrow", "al_endrow", "al_height"})
        .method("getitemnumberbycolnum", &B::getitemnumberbycolnum, row_colnum())
        .method("getitemnumberbycolnumex", &B::getitemnumberbycolnumex, row_colnum_buffer())
        .method("getitemnumberex", &B::getitemnumberex, row_col_buffer())
        .method("getitemstringex", &B::getitemstringex, row_col_buffer())
        .method("getitemstringbycolnumex", &B::getitemstringbycolnumex, row_colnum_buffer());
}

// Item statuses, saveas, and the date, time and date-time readers and setters, which reuse the
// shared parameter lists above by column name or number.
void add_item_half(ClassBuilder<B>& b) {
    b.method("getitemstatus", &B::getitemstatus, {"al_row", "as_column", "as_dwbuffer"})
        .method("getitemstatusbycolnum", &B::getitemstatusbycolnum, {"al_row", "ai_column", "as_dwbuffer"})
        .method("rowsdiscard", &B::rowsdiscard, {"al_startrow", "al_endrow", "as_dwbuffer"})
        .method("saveas", &B::saveas, {"as_filename", "as_saveastype", "ab_colheading"})
        .method("setitemstatus", &B::setitemstatus, {"al_row", "as_column", "as_dwbuffer", "as_status"})
        .method("setitemstatusbycolnum", &B::setitemstatusbycolnum,
                {"al_row", "ai_column", "as_dwbuffer", "as_status"})
        .method("setitemdate", &B::setitemdate, row_col_value())
        .method("setitemdatebycolnum", &B::setitemdatebycolnum, row_colnum_value())
        .method("setitemtime", &B::setitemtime, row_col_value())
        .method("setitemtimebycolnum", &B::setitemtimebycolnum, row_colnum_value())
        .method("setitemdatetimebycolnum", &B::setitemdatetimebycolnum, row_colnum_value())
        .method("setitemdatetime", &B::setitemdatetime, row_col_value())
        .method("getitemdatetimeex", &B::getitemdatetimeex, row_col_buffer())
        .method("getitemdatebycolnum", &B::getitemdatebycolnum, row_colnum())
        .method("getitemdate", &B::getitemdate, row_col())
        .method("getitemdatebycolnumex", &B::getitemdatebycolnumex, row_colnum_buffer())
        .method("getitemdateex", &B::getitemdateex, row_col_buffer())
        .method("getitemdatetime", &B::getitemdatetime, row_col())
        .method("getitemdatetimebycolnum", &B::getitemdatetimebycolnum, row_colnum())
        .method("getitemdatetimebycolnumex", &B::getitemdatetimebycolnumex, row_colnum_buffer())
        .method("getitemtime", &B::getitemtime, row_col())
        .method("getitemtimebycolnum", &B::getitemtimebycolnum, row_colnum())
        .method("getitemtimebycolnumex", &B::getitemtimebycolnumex, row_colnum_buffer())
        .method("getitemtimeex", &B::getitemtimeex, row_col_buffer());
}

// The rest of the contract, from object setup and retrieval to translation, rights and datastore
// access, followed by the members the host adds to every request.
void add_second_half(ClassBuilder<B>& b) {
    b.method("setdwobject", &B::setdwobject, {"as_sourcefilename", "as_dwobjectname"})
        .method("clearvalues", &B::clearvalues, {"as_column"})
        .method("setdwobjectex", &B::setdwobjectex, {"as_dwobjectname"})
        .method("retrieve", &B::retrieve)
        .method("retrieveex", &B::retrieveex, {"argstring"})
        .method("of_gethtmlobjectname", &B::of_gethtmlobjectname)
        .method("setaction", &B::setaction, {"as_action", "as_context"})
        .method("setitemnumber", &B::setitemnumber, {"al_row", "as_column", "ad_value"})
        .method("getitemstring", &B::getitemstring, row_col())
        .method("of_getitemstring_html", &B::of_getitemstring_html, row_col())
        .method("modify", &B::modify, {"as_modifysyntax"})
        .method("of_populatedddw", &B::of_populatedddw, {"as_column", "as_arg"})
        .method("of_getappinifile", &B::of_getappinifile)
        .method("settrans", &B::settrans,
                {"dbms", "dbparm", "lock", "logid", "logpass", "database", "servername"})
        .method("of_getdbparm", &B::of_getdbparm, {"as_database"})
        .method("of_checkin", &B::of_checkin, {"al_connectionid"})
        .method("onetripex", &B::onetripex, onetripex_args())
        .method("of_allowaccess", &B::of_allowaccess, {"ai_index", "as_rights"})
        .method("of_getrights", &B::of_getrights, {"al_user_id"})
        .method("of_getobjects", &B::of_getobjects, {"as_objlist", "as_objtype", "as_band", "ab_visibleonly"})
        .method("of_getaccessindex", &B::of_getaccessindex, {"as_column"})
        .method("setcolumnlink", &B::setcolumnlink,
                {"as_columnname", "as_link", "as_linkargs", "as_linktarget"})
        .method("getitemnumber", &B::getitemnumber, row_col())
        .method("of_setappinifile", &B::of_setappinifile)
        .method("of_setlanguageinifile", &B::of_setlanguageinifile)
        .method("of_getlanguageinifile", &B::of_getlanguageinifile)
        .method("of_translate", &B::of_translate)
        .method("of_getinifilepath", &B::of_getinifilepath)
        .method("getdatastore",
                [](B& self) { return Dispatch::borrowed(nv_datastore_info(), self.getdatastore()); })
        .method("of_getusertype", &B::of_getusertype, {"al_user_id"})
        .method("of_settrans", &B::of_settrans)
        .method("of_init", &B::of_init,
                {"as_dataobject", "as_objectname", "as_browsername", "as_selflink", "as_selflinkargs"})
        .method("of_getdatastoreobjects",
                [](B& self, Dispatch a_ds, S& as_objlist, std::string as_objtype, std::string as_band,
                   bool ab_visibleonly) {
                    // The automation side passes a_ds as a Dispatch; datastore_of unwraps it to
                    // the nv_datastore the member needs and throws before the member runs if it is
                    // anything else. as_objlist is handed on as the same vector the lambda
                    // received.
                    return self.of_getdatastoreobjects(datastore_of(a_ds), as_objlist, as_objtype, as_band,
                                                       ab_visibleonly);
                },
                {"a_ds", "as_objlist", "as_objtype", "as_band", "ab_visibleonly"})
        .method("of_get_technician_access_index", &B::of_get_technician_access_index, {"as_access"})
        .method("of_check_access_rights", &B::of_check_access_rights,
                {"al_user", "as_access", "as_title", "as_objectname", "as_browsername", "as_selflink",
                 "as_selflinkargs", "as_picture"})
        .method("of_getdbserver", &B::of_getdbserver)
        // Added beside the contract's functions, after them.
        .method("of_setsessiontoken", &B::of_setsessiontoken, {"as_session"})
        .method("of_databaseunreachable", &B::of_databaseunreachable)
        .method("of_databasebusy", &B::of_databasebusy);
}

}  // namespace

// The static is initialised once, on the first call; every later call returns the same ClassInfo,
// so the reference handed out stays valid for the rest of the program.
const platform::automation::ClassInfo& page_base_info() {
    static const auto info = [] {
        ClassBuilder<B> b("nv_remote_datawindow");
        // The base is registered as not creatable, and its property, its two constants and its
        // optional property are added before any method.
        b.not_creatable()
            .property("ii_accessoption", &B::ii_accessoption)
            .constant("success", B::success)
            .constant("failure", B::failure)
            .optional_property("is_default_library_list", &B::is_default_library_list);
        // These three calls run in sequence, so their members are registered in this order.
        add_first_half(b);
        add_item_half(b);
        add_second_half(b);
        return b.build();
    }();
    // build() returns a handle that is dereferenced here; the function-local static keeps it alive
    // between calls.
    return *info;
}
