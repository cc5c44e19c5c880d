// nv_datastore: the system's DataStore. It keeps the last database error it
// met, writes every database error to the log (two lines: code, text), and
// forwards the engine's DataStore events to the service classes registered
// with it (nv_serviceclass.h), combining their answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nv_serviceclass.h"
#include "platform/automation/object.h"
#include "platform/dw/datastore.h"

namespace platform::automation {
class ClassInfo;
}

class nv_datastore : public platform::automation::Object,
                     public platform::dw::DataStore,
                     private platform::dw::DataStoreEvents {
public:
    nv_datastore();
    ~nv_datastore() override;

    // The text and code of the last database error; never cleared.
    const std::string& getlasterrorstring() const { return is_lasterrorstring; }
    int32_t getlasterror() const { return il_lasterror; }

    // Registers the ";"-separated classes (blanks trimmed, empty pieces
    // skipped) in order: 1, and the new list replaces the old one; -1 when a
    // name is unknown, as_notfoundclasses = "name;..." and the old list
    // stays. An empty text unregisters every class.
    [[nodiscard]] int16_t setserviceclasses(const std::string& as_serviceclassnames, std::string& as_notfoundclasses);

    // Database errors met so far: a caller compares it before and after a
    // step to tell whether the step raised one.
    long dberror_count() const { return il_dberrors; }

    // The page's check of a posted context, run after the context was applied
    // and before its action: "" accepts; a text refuses the post (nothing
    // changes) and is raised as a database error so that it becomes the last
    // error text. The page base installs it.
    using posted_check = std::function<std::string(std::span<const platform::dw::PostedItem>)>;
    void setpostedcheck(posted_check a_check) { inv_postedcheck = std::move(a_check); }
    // The page's text for a posted value the engine refused before applying
    // anything; a text is raised as a database error (the last error text)
    // and is what the page shows. The page base installs it.
    using refused_text = std::function<std::string(const platform::dw::RefusedValue&)>;
    void setrefusedtext(refused_text a_text) { inv_refusedtext = std::move(a_text); }
    size_t serviceobject_count() const { return inv_serviceobjects.size(); }

protected:
    std::string is_lasterrorstring;
    int32_t il_lasterror = 0;
    std::vector<std::unique_ptr<nv_serviceclass>> inv_serviceobjects;

private:
    long retrievestart() override;
    void retrieveend(long rows) override;
    long sqlpreview(platform::dw::SqlKind kind, std::string& sql, platform::dw::Buffer buffer,
                    long row) override;
    long updatestart() override;
    void updateend(long inserted, long updated, long deleted) override;
    long htmlcontextapplied(std::string_view action) override;
    long htmlcontextcheck(std::span<const platform::dw::PostedItem> changed) override;
    std::string htmlvaluerefused(const platform::dw::RefusedValue& refused) override;
    long dberror(long code, std::string_view text, std::string_view sql, platform::dw::Buffer buffer,
                 long row) override;

    // Calls fn on every service object in order; collects the answers given.
    // An exception of a service is logged with the event's name.
    template <class Fn>
    std::vector<long> forward(std::string_view event, Fn&& fn);

    long il_dberrors = 0;
    posted_check inv_postedcheck;
    refused_text inv_refusedtext;
    int forwarding_ = 0;  // nesting of forward(); lists replaced meanwhile wait in retired_
    std::vector<std::vector<std::unique_ptr<nv_serviceclass>>> retired_;
};

// The automation description of nv_datastore (an object handed out by
// getdatastore; not creatable by name).
const platform::automation::ClassInfo& nv_datastore_info();
