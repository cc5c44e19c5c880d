// Page in page: one page component running another in the same request.
#include <memory>

#include "engine/nv_remote_datawindow.h"
#include "platform/automation/library.h"

// The embedded component is made through the class table of this library,
// on the current runtime instance (it shares SQLCA) with this request's
// session token, and destroyed on return. A check-in of the same session
// and user that this page made is not repeated by the embedded one.
std::string nv_remote_datawindow::of_embedpage(const std::string& as_classname, const std::string& as_objectname,
                                               const std::string& as_argstring, const std::string& as_browsername,
                                               const std::string& as_selflink) {
    const platform::automation::ClassInfo* cls = platform::automation::find_class(as_classname);
    if (!cls || !cls->has_factory()) return "";
    std::unique_ptr<platform::automation::Object> made = cls->create();
    auto* page = dynamic_cast<nv_remote_datawindow*>(made.get());
    if (!page) return "";
    // The embedded page checks in as the same logon as the page around it.
    page->of_setsessiontoken(is_sessiontoken);
    page->il_embedder_checkin = il_checkedin;
    return page->onetripex(as_objectname, as_argstring, as_browsername, as_selflink, "", "", "");
}
