// The codes of a form's drop-downs: the browser posts the code a drop-down
// shows, as text, in the drop-down's own column; the code column beside it
// is the one stored. The service classes of the forms take them in two
// places: when a post is applied (htmlcontextapplied), so that a form shown
// again after a refused save holds codes in step with its choices, and
// before the save (updatestart), which refuses one it cannot set.
#pragma once

#include <span>
#include <string_view>
#include <utility>

class nv_datastore;

namespace engine {

// {drop-down column, code column}
using dropdown_code = std::pair<std::string_view, std::string_view>;

// For every primary row and every pair whose drop-down the post changed and
// whose code column the form has: a whole number from 0 up goes into the
// code column, anything else (the placeholder -1, "(None)", null) null.
// False when a code could not be set.
[[nodiscard]] bool take_dropdown_codes(nv_datastore& ds, std::span<const dropdown_code> pairs);

}  // namespace engine
