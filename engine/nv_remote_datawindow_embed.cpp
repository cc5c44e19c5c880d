// Page in page: one page component running another in the same request.
#include <memory>

#include "engine/nv_remote_datawindow.h"
#include "platform/automation/library.h"

// The embedded component is made through the class table of this library,
// on the current runtime instance (it shares SQLCA) with this request's
// session token, and destroyed on return. A check-in of the same session
// and user that this page made is not repeated by the embedded one, which
// takes what it read instead: the user's type and rights and the list
// versions, so that its lists come from the list cache as this page's do.
// Making the page and its first step clear the versions (a page starts a
// request); they are this request's still afterwards.
std::string nv_remote_datawindow::of_embedpage(const std::string& as_classname, const std::string& as_objectname,
                                               const std::string& as_argstring, const std::string& as_browsername,
                                               const std::string& as_selflink) {
    const platform::automation::ClassInfo* cls = platform::automation::find_class(as_classname);
    if (!cls || !cls->has_factory()) return "";
    platform::db::Transaction* sqlca = of_sqlca();
    const std::shared_ptr<const platform::db::TableVersions> versions =
        sqlca ? sqlca->table_versions() : nullptr;
    std::unique_ptr<platform::automation::Object> made = cls->create();
    auto* page = dynamic_cast<nv_remote_datawindow*>(made.get());
    if (!page) {
        if (sqlca) sqlca->set_table_versions(versions);
        return "";
    }
    // The embedded page checks in as the same logon as the page around it.
    page->of_setsessiontoken(is_sessiontoken);
    if (il_checkedin)
        page->io_embedder = embedder_checkin{*il_checkedin, versions, ib_sessionuserknown, ii_sessionusertype,
                                             is_sessionrights};
    std::string answer = page->onetripex(as_objectname, as_argstring, as_browsername, as_selflink, "", "", "");
    if (sqlca) sqlca->set_table_versions(versions);
    return answer;
}
