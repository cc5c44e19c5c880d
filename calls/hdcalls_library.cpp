// The hdcalls component library: its name and its classes in type-library
// order. Every runtime instance is built around the application "hdcalls".
#include "calls/router/nv_nocalldetails.h"
#include "calls/router/nv_retrieve_call.h"
#include "platform/automation/class_info.h"
#include "platform/automation/library.h"

using platform::automation::ClassBuilder;

// Registers nv_nocalldetails under its own name. Each method is exposed by the name given, and a
// brace list names that method's arguments in order; for example, of_connectdb takes the seven
// connection settings from dbms to servername, and of_getdbparm takes as_database.
HD_REGISTER_CLASS(
    ClassBuilder<nv_nocalldetails>("nv_nocalldetails")
        .method("onetripex", &nv_nocalldetails::onetripex)
        .method("of_getdbserver", &nv_nocalldetails::of_getdbserver)
        .method("of_getappinifile", &nv_nocalldetails::of_getappinifile)
        .method("of_getdbparm", &nv_nocalldetails::of_getdbparm, {"as_database"})
        .method("of_connectdb", &nv_nocalldetails::of_connectdb,
                {"dbms", "dbparm", "lock", "logid", "logpass", "database", "servername"})
        .method("of_connect", &nv_nocalldetails::of_connect)
        .build());

// Registers nv_retrieve_call the same way. of_which_page_session takes of_which_page's two
// arguments, as_call_no and al_user_id, and adds al_connection_id and as_session after them, so
// callers pass the call number and user first.
HD_REGISTER_CLASS(
    ClassBuilder<nv_retrieve_call>("nv_retrieve_call")
        .method("of_settrans", &nv_retrieve_call::of_settrans,
                {"dbms", "dbparm", "lock", "logid", "logpass", "database", "servername"})
        .method("of_getinifile", &nv_retrieve_call::of_getinifile, {"as_req_inifile", "as_inifile"})
        .method("of_getsqlerrtext", &nv_retrieve_call::of_getsqlerrtext)
        .method("of_getsqldbcode", &nv_retrieve_call::of_getsqldbcode)
        .method("of_connectdb", &nv_retrieve_call::of_connectdb)
        .method("of_getinifilepath", &nv_retrieve_call::of_getinifilepath)
        .method("of_getdbparm", &nv_retrieve_call::of_getdbparm, {"as_database"})
        .method("of_getusertype", &nv_retrieve_call::of_getusertype, {"al_user_id"})
        .method("of_iscallclosed", &nv_retrieve_call::of_iscallclosed, {"al_call_no"})
        .method("of_which_page", &nv_retrieve_call::of_which_page, {"as_call_no", "al_user_id"})
        .method("of_which_page_session", &nv_retrieve_call::of_which_page_session,
                {"as_call_no", "al_user_id", "al_connection_id", "as_session"})
        .method("of_databaseunreachable", &nv_retrieve_call::of_databaseunreachable)
        .build());

// Defines the "hdcalls" library, whose name is given twice, and its eighteen class names in
// type-library order. nv_nocalldetails and nv_retrieve_call come first, in the same order as their
// registrations above.
HD_DEFINE_LIBRARY({"hdcalls", "hdcalls",
                   {"nv_nocalldetails", "nv_retrieve_call", "nv_logged_calls", "nv_view_all_calls", "nv_opened_calls",
                    "nv_search_calls", "nv_call_details", "nv_view_additional_calls", "nv_mnt_additional_call",
                    "nv_additional_call_details", "nv_call_activity", "nv_kb_criteria", "nv_kb_results",
                    "nv_user_info_page", "nv_call_customer_lists", "nv_search_lists", "nv_call_lists", "nv_kb_lists"}});
