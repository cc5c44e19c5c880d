// Shared by the tests of the page base's service half: an install folder
// named by a private registry stand-in, and a page constructed inside a
// runtime instance (whose SQLCA the page connects) with its restricted
// state opened up.
#pragma once

#include <memory>
#include <string>

#include "engine/nv_remote_datawindow.h"
#include "install_test_util.h"
#include "platform/automation/object.h"

namespace hdtest {

// A temporary install folder with tressa.ini; the registry stand-in points
// at it for the fixture's lifetime.
class ServiceInstall {
public:
    // tressa.ini connects to dbparm (a DBParm text) and holds extra lines
    // under [Application].
    explicit ServiceInstall(const std::string& dbparm = "", const std::string& application = "") {
        registry_.install_dir(dir_.path());
        write_tressa(dbparm, application);
    }
    void write_tressa(const std::string& dbparm, const std::string& application = "") {
        write_text(dir_.file("tressa.ini"),
                   "[Application]\nDBServer=SQLite\n" + application + "\n[Database1]\nDBMS=ODBC\nDBParm=" + dbparm + "\n");
    }
    void write_language(const std::string& text) { write_text(dir_.file("language.ini"), text); }
    std::string log() const { return read_text(dir_.file("Pelto.log")); }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    ScopedRegistry& registry() { return registry_; }

private:
    ScopedRegistry registry_;
    TempFolder dir_;
};

class t_sv_probe : public nv_remote_datawindow {
public:
    std::string& languageinifile() { return is_languageinifile; }
    void set_fixed(bool b) { ib_fixed = b; }
    platform::db::Transaction* sqlca() const { return of_sqlca(); }
    using nv_remote_datawindow::of_gettextlimit;
    std::string embed(const std::string& as_classname) {
        return of_embedpage(as_classname, "dwSearch", "", "", "");
    }
};

// A runtime instance with a probe page made in it, as the runtime does.
struct ProbeInInstance {
    platform::automation::Instance instance{"hdcalls"};
    std::unique_ptr<t_sv_probe> page;

    ProbeInInstance() {
        platform::automation::InstanceScope scope(&instance);
        page = std::make_unique<t_sv_probe>();
    }
    ~ProbeInInstance() {
        platform::automation::InstanceScope scope(&instance);
        page.reset();
    }
    t_sv_probe* operator->() { return page.get(); }
};

}  // namespace hdtest
