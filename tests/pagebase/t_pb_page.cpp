// Test component library "hdtest_pagebase": a page class over the page base
// and a plain class, as the deliverables' classes will be declared, plus
// probes into the runtime instance the components share.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/page_class.h"
#include "platform/automation/library.h"

namespace pa = platform::automation;

namespace {

// Numbers every runtime instance of this library, so tests can tell a
// shared instance from a fresh one.
std::atomic<int32_t> g_instances{0};

struct InstanceSerial : pa::InstanceObject {
    int32_t serial = 0;
};

[[maybe_unused]] const bool initializer_set = [] {
    pa::set_instance_initializer([](pa::Instance& inst) {
        auto s = std::make_unique<InstanceSerial>();
        s->serial = ++g_instances;
        inst.put("serial", std::move(s));
    });
    return true;
}();

}  // namespace

// The page: binds its list, connects with the database named by
// HD_TEST_PAGE_DBPARM (a test's stand-in for tressa.ini) and runs the base
// request cycle.
class t_pb_page : public nv_remote_datawindow {
public:
    std::string is_title = "Test page";

    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override {
        const char* dbparm = std::getenv("HD_TEST_PAGE_DBPARM");
        if (setdwobjectex("t_pbc_calls") != 1) return "t_pbc_calls is missing";
        if (settrans("ODBC", dbparm ? dbparm : "", "", "", "", "", "") != 1) return getlasterrorstring();
        return nv_remote_datawindow::onetripex(as_objectname, as_argstring, as_browsername, as_selflink,
                                               as_selflinkargs, as_action, as_context);
    }
    int16_t of_translate() override { return 2; }

    int32_t of_serial() {
        auto* s = instance() ? dynamic_cast<InstanceSerial*>(instance()->find("serial")) : nullptr;
        return s ? s->serial : 0;
    }
    bool of_connected() { return of_sqlca() && of_sqlca()->dbhandle() != 0; }
    int16_t of_connect(const std::string& as_dbparm) {
        return settrans("ODBC", as_dbparm, "", "", "", "", "");
    }
};

HD_REGISTER_CLASS(page_class<t_pb_page>("t_pb_page")
                      .with_inherited("is_default_library_list")
                      .property("is_title", &t_pb_page::is_title)
                      .method("of_translate", &t_pb_page::of_translate)
                      .method("onetripex", &t_pb_page::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink",
                               "as_selflinkargs", "as_action", "as_context"})
                      .method("of_serial", &t_pb_page::of_serial)
                      .method("of_connected", &t_pb_page::of_connected)
                      .method("of_connect", &t_pb_page::of_connect, {"as_dbparm"})
                      .build());

// A class that does not derive from the page base: its own members only.
class t_pb_plain : public pa::Object {
public:
    int32_t il_count = 0;
    std::string of_echo(const std::string& as_text) {
        ++il_count;
        return as_text;
    }
    int32_t of_count() { return il_count; }
};

HD_REGISTER_CLASS(pa::ClassBuilder<t_pb_plain>("t_pb_plain")
                      .property("il_count", &t_pb_plain::il_count)
                      .method("of_echo", &t_pb_plain::of_echo, {"as_text"})
                      .method("of_count", &t_pb_plain::of_count)
                      .build());

HD_DEFINE_LIBRARY({"hdtest_pagebase", "hdcalls", {"t_pb_page", "t_pb_plain"}});
