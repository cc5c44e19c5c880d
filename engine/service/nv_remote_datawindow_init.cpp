// The page base's service half: page initialisation.
#include <string>

#include "engine/nv_remote_datawindow.h"

// Each step runs only while the result is empty. A DataWindow object that
// cannot be set gives the DataStore's last database error text, which is
// usually empty, so the page goes on without a form.
std::string nv_remote_datawindow::of_init(const std::string& as_dataobject, const std::string& as_objectname,
                                          const std::string& as_browsername, const std::string& as_selflink,
                                          const std::string& as_selflinkargs) {
    std::string result;
    if (setdwobjectex(as_dataobject) != 1) result = getlasterrorstring();
    if (result.empty()) result = of_settrans();
    if (result.empty()) result = sethtmlobjectname(as_objectname);
    if (result.empty() && !as_browsername.empty()) result = setbrowser(as_browsername);
    if (result.empty()) result = setselflink(as_selflink, as_selflinkargs);
    return result;
}
