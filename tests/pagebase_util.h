// Shared by the page-base tests: a page whose work state can be read, a
// runtime instance to construct it in, and a transaction server that
// records the votes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/context_services.h"
#include "engine/nv_remote_datawindow.h"
#include "platform/automation/object.h"

namespace hdtest {

class t_probe : public nv_remote_datawindow {
public:
    bool fixed() const { return ib_fixed; }
    bool allowretrieve() const { return ib_allowretrieve; }
    bool didupdate() const { return ib_didupdate; }
    bool updatefailed() const { return ib_updatefailed; }
    bool dwobjectset() const { return ib_dwobjectset; }
    bool serversidestate() const { return ib_serversidestate; }
    bool trace() const { return ib_trace; }
    const std::string& serviceclassnames() const { return is_serviceclassnames; }
    std::string extension(const std::string& f) { return of_getextension(f); }
    platform::db::Transaction* sqlca() const { return of_sqlca(); }
    void set_fixed(bool b) { ib_fixed = b; }
    using nv_remote_datawindow::of_setsessionvalue;
    // A page's answer for long lists; unset: the base's.
    std::function<std::optional<bool>(const std::string& column, const platform::Value& value)> offered;
    bool of_offeredchoice(int32_t row, const std::string& column, const platform::Value& value,
                          bool listed) override {
        if (offered)
            if (std::optional<bool> answer = offered(column, value)) return *answer;
        return nv_remote_datawindow::of_offeredchoice(row, column, value, listed);
    }
    using nv_remote_datawindow::of_convertdwitemstatustostring;
    using nv_remote_datawindow::of_convertstringtodatetime;
    using nv_remote_datawindow::of_convertstringtodwbuffer;
    using nv_remote_datawindow::of_convertstringtodwitemstatus;
    using nv_remote_datawindow::of_convertstringtosaveastype;
};

// Every vote, in order.
class t_votes : public engine::transaction_server {
public:
    std::vector<std::string> votes;
    void enablecommit() override { votes.push_back("EnableCommit"); }
    void disablecommit() override { votes.push_back("DisableCommit"); }
    void setcomplete() override { votes.push_back("SetComplete"); }
    void setabort() override { votes.push_back("SetAbort"); }
};

// A runtime instance with a page constructed in it (as the runtime does).
struct PageInInstance {
    platform::automation::Instance instance{"hdcalls"};
    std::unique_ptr<t_probe> page;

    PageInInstance() { make(); }
    void make() {
        platform::automation::InstanceScope scope(&instance);
        page.reset();
        page = std::make_unique<t_probe>();
    }
    t_votes& install_votes() {
        auto v = std::make_unique<t_votes>();
        auto& ref = *v;
        instance.put(std::string(engine::kTransactionServerKey), std::move(v));
        return ref;
    }
    ~PageInInstance() {
        platform::automation::InstanceScope scope(&instance);
        page.reset();
    }
};

}  // namespace hdtest
