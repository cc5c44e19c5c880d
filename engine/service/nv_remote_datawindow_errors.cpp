// The last error as a page shows it: the tressd.ini message of a row
// changed by someone else, or the error text escaped once for HTML.
#include "config/db_error_message.h"
#include "engine/nv_remote_datawindow.h"
#include "platform/dw/html/html.h"

std::string nv_remote_datawindow::of_geterrorhtml() {
    if (!is_savefailure.empty()) return is_savefailure;
    if (config::db_error_class_of(getlasterror()) == config::db_error_class::rowchanged)
        return config::db_error_text(config::db_error_class::rowchanged);
    return platform::dw::html_escape(getlasterrorstring());
}
