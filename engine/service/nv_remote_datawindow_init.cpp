// The page base's service half: page initialisation.
#include <string>

#include "engine/nv_remote_datawindow.h"

// Each step runs only while the result is empty. A DataWindow object that
// cannot be set gives the DataStore's last database error text, which is
// usually empty: the page then goes on without a form, and the HTML
// settings, which have no form to apply to, are skipped rather than
// reported as errors.
std::string nv_remote_datawindow::of_init(const std::string& as_dataobject, const std::string& as_objectname,
                                          const std::string& as_browsername, const std::string& as_selflink,
                                          const std::string& as_selflinkargs) {
    std::string result;
    const bool bound = setdwobjectex(as_dataobject) == 1;
    if (!bound) result = getlasterrorstring();
    if (result.empty()) result = of_settrans();
    if (!bound) return result;
    if (result.empty()) result = sethtmlobjectname(as_objectname);
    if (result.empty() && !as_browsername.empty()) result = setbrowser(as_browsername);
    if (result.empty()) result = setselflink(as_selflink, as_selflinkargs);
    return result;
}
