// The call page's data block: what logged_calls.js and
// logged_calls_technician.js read of the server, gathered from the same
// tables and reads as the script members.
#include <nlohmann/json.hpp>

#include "calls/form/logged_calls_script.h"
#include "calls/form/logged_calls_script_internal.h"

namespace logged_calls_script {

nlohmann::json page_data(logged_calls_script_context& ctx) {
    const bool tech = detail::technician(ctx);
    nlohmann::json data = nlohmann::json::object();
    data["technician"] = tech;
    data["new_call"] = tech && ctx.new_call;
    data["none"] = detail::lang(ctx, "general items", "none", "(None)");
    detail::add_item_error_texts(ctx, data);
    detail::add_lookups(ctx, data);
    if (tech) detail::add_submit_data(ctx, data);
    return data;
}

}  // namespace logged_calls_script
