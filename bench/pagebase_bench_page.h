// The page the page-base benchmark runs, both through the automation
// stand-in (hdbench_pagebase.so) and directly: binds b_pb_list, connects
// with the database named by HD_BENCH_DBPARM and runs the base cycle.
#pragma once

#include <cstdlib>

#include "engine/nv_remote_datawindow.h"

class b_pb_page : public nv_remote_datawindow {
public:
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override {
        const char* dbparm = std::getenv("HD_BENCH_DBPARM");
        if (setdwobjectex("b_pb_list") != 1) return "b_pb_list is missing";
        if (settrans("ODBC", dbparm ? dbparm : "", "", "", "", "", "") != 1) return getlasterrorstring();
        return nv_remote_datawindow::onetripex(as_objectname, as_argstring, as_browsername, as_selflink,
                                               as_selflinkargs, as_action, as_context);
    }
};
