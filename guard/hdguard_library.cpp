// The hdguard component library: its name and its classes in type-library
// order. Every runtime instance is built around the application "hdcalls".
#include "guard/nv_webuser.h"
#include "platform/automation/class_info.h"
#include "platform/automation/convert.h"
#include "platform/automation/library.h"

using platform::automation::ClassBuilder;

// Each method call binds an exposed name to a member of nv_webuser, with its parameter names in
// call order; logonusera, for example, lists six names for its six arguments. The list order is
// the class's member order, so the later entries stay after of_getconnection and a new one goes at
// the end. of_getcustomername goes through a lambda instead of the member pointer so that its
// optional result is wrapped as NullableText.
HD_REGISTER_CLASS(
    ClassBuilder<nv_webuser>("nv_webuser")
        .method("logonusera", &nv_webuser::logonusera,
                {"lpszusername", "lpszdomain", "lpszpassword", "dwlogontype", "dwlogonprovider", "phtoken"})
        .method("of_settrans", &nv_webuser::of_settrans,
                {"dbms", "dbparm", "lock", "logid", "logpass", "database", "servername"})
        .method("of_getcustomer", &nv_webuser::of_getcustomer)
        // A missing customer row gives the null text, not "".
        .method("of_getcustomername",
                [](nv_webuser& u) { return platform::automation::NullableText{u.of_getcustomername()}; })
        .method("of_log_enter", &nv_webuser::of_log_enter, {"msg"})
        .method("of_log_exit", &nv_webuser::of_log_exit, {"msg"})
        .method("of_getdbparm", &nv_webuser::of_getdbparm, {"as_req_inifile", "as_database"})
        .method("of_getinifile", &nv_webuser::of_getinifile, {"as_req_inifile", "as_inifile"})
        .method("of_getuserid", &nv_webuser::of_getuserid)
        .method("of_deleteconnection", &nv_webuser::of_deleteconnection, {"ai_connection_id"})
        .method("of_getsqlerrtext", &nv_webuser::of_getsqlerrtext)
        .method("of_getsqldbcode", &nv_webuser::of_getsqldbcode)
        .method("of_getconnectionid", &nv_webuser::of_getconnectionid)
        .method("of_validateuser", &nv_webuser::of_validateuser, {"as_userid", "as_password"})
        .method("of_log", &nv_webuser::of_log, {"msg"})
        .method("of_connectdb", &nv_webuser::of_connectdb)
        .method("of_getinifilepath", &nv_webuser::of_getinifilepath)
        .method("of_getdbmessage", &nv_webuser::of_getdbmessage, {"ai_code"})
        .method("of_getconnection", &nv_webuser::of_getconnection, {"as_username", "ai_usertype"})
        // Added beside the contract's members, after them.
        .method("of_getfailure", &nv_webuser::of_getfailure)
        .method("of_getsessiontoken", &nv_webuser::of_getsessiontoken)
        .method("of_deletesession", &nv_webuser::of_deletesession, {"ai_connection_id", "as_session"})
        .method("of_guessbegin", &nv_webuser::of_guessbegin, {"as_name", "as_address", "as_device", "as_host", "as_run"})
        .method("of_guesssettle", &nv_webuser::of_guesssettle, {"as_name", "as_address", "ai_outcome", "as_device", "as_host", "as_run"})
        .method("of_guessrelease", &nv_webuser::of_guessrelease, {"as_host", "as_run"})
        .method("of_checkuser", &nv_webuser::of_checkuser, {"as_userid", "as_password"})
        .method("of_opensession", &nv_webuser::of_opensession)
        .method("of_preparecheck", &nv_webuser::of_preparecheck)
        .build());

// The library is named hdguard, its application is hdcalls, and its one listed class is
// nv_webuser, the same text as the ClassBuilder name above.
HD_DEFINE_LIBRARY({"hdguard", "hdcalls", {"nv_webuser"}});
