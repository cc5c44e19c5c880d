// The hdframe component library: its name and its classes in type-library
// order. Every runtime instance is built around the application "hdcalls".
#include "frame/nv_logon.h"
#include "frame/nv_logonfailure.h"
#include "frame/nv_sessionended.h"
#include "platform/automation/class_info.h"
#include "platform/automation/library.h"

using platform::automation::ClassBuilder;

// nv_sessionended exposes only onetripex, with no named parameters.
HD_REGISTER_CLASS(ClassBuilder<nv_sessionended>("nv_sessionended")
                      .method("onetripex", &nv_sessionended::onetripex)
                      .build());

// The seven parameter names of of_connectdb follow the order of its signature.
HD_REGISTER_CLASS(
    ClassBuilder<nv_logon>("nv_logon")
        .method("onetripex", &nv_logon::onetripex)
        .method("of_connectdb", &nv_logon::of_connectdb,
                {"dbms", "dbparm", "lock", "logid", "logpass", "database", "servername"})
        .method("of_getappinifile", &nv_logon::of_getappinifile)
        .method("of_getdbparm", &nv_logon::of_getdbparm, {"as_database"})
        .method("of_getdbserver", &nv_logon::of_getdbserver)
        .method("of_connect", &nv_logon::of_connect)
        .build());

// nv_logonfailure exposes the same methods as nv_logon, but its onetripex takes as_msg.
HD_REGISTER_CLASS(
    ClassBuilder<nv_logonfailure>("nv_logonfailure")
        .method("onetripex", &nv_logonfailure::onetripex, {"as_msg"})
        .method("of_connectdb", &nv_logonfailure::of_connectdb,
                {"dbms", "dbparm", "lock", "logid", "logpass", "database", "servername"})
        .method("of_getdbserver", &nv_logonfailure::of_getdbserver)
        .method("of_getappinifile", &nv_logonfailure::of_getappinifile)
        .method("of_getdbparm", &nv_logonfailure::of_getdbparm, {"as_database"})
        .method("of_connect", &nv_logonfailure::of_connect)
        .build());

// The class list gives the type-library order, independent of the order in which classes register;
// nv_change_password, for example, registers in its own file.
HD_DEFINE_LIBRARY({"hdframe", "hdcalls",
                   {"nv_sessionended", "nv_logon", "nv_logonfailure", "nv_change_password", "nv_mnt_custom_fields",
                    "nv_view_custom_fields"}});
