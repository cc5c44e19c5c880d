// The call tab strip of the call details page and the further-calls page:
// Call Details, the call's custom fields (technicians, when the call custom
// fields are in use) and Additional Calls, each tab's cell attributes
// leading to its page. The labels are HTML (the custom tab's name from the
// database escaped).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::db {
class Transaction;
}

struct call_tabs_input {
    std::string ini;              // language.ini
    int16_t user_type = 0;        // 1 technician
    int32_t call_no = 0;
    bool can_edit = false;        // the technician right EDITCALLDETAILS
    bool call_open = false;
    bool additional_tab = true;   // details page: false hides Additional Calls
    bool on_additional_page = false;
    platform::db::Transaction* trans = nullptr;  // for the custom-field tab
};

// Fills the labels and the attributes (one each, "" for the current tab).
void call_tabs(const call_tabs_input& in, std::vector<std::string>& labels, std::vector<std::string>& attributes);

// SYSPARAMS.DISPLAY_ADDITIONAL_CALLS: 0 when the row is missing or cannot be
// read, -1 when null or no whole number of 16 bits (like any number but 0, it
// shows further calls to customers; only 1 lets them add one).
[[nodiscard]] int16_t display_additional_calls(platform::db::Transaction* trans);
