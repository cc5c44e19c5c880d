// nv_html: the common page chrome. Every operation builds one HTML string
// from its arguments, the texts of language.ini and, for the header, the web
// title in SYSPARAMS; nothing is kept between calls and nothing fails.
//
// Escaping contract (docs/page-chrome.md): language texts are inserted as
// they stand, but for the plain-text notice shown without JavaScript.
// Values this class reads itself (the web title) are HTML-escaped, and so
// is a link's address (as an attribute value). The
// other string arguments are HTML fragments of the caller: a caller that
// puts a database or request value into a title, message or tab must escape
// it (platform::dw::html_escape) and URL-encode it inside a link
// (platform::dw::url_encode).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform::db {
class Transaction;
}

// What the chrome needs from its surroundings, so that it can be built and
// tested without a page object. A page passes its of_getinifilepath and its
// SQLCA; other components pass nv_inifile::of_getinifilepath and their own
// transaction.
struct nv_html_services {
    // The install folder ("" when unknown), asked anew on each call; empty
    // gives "".
    std::function<std::string()> install_dir;
    // The language-text read: the text of key in section of the file, or
    // default_text when the file, section or key is missing. Empty uses the
    // library's language reader (engine::page_text).
    std::function<std::string(const std::string& file, std::string_view section,
                              std::string_view key, std::string_view default_text)>
        profile_string;
    // The calling thread's transaction object; null when there is none.
    // Only read from, never connected or disconnected.
    platform::db::Transaction* trans = nullptr;
};

class nv_html {
public:
    // Copies the services; see nv_html_services for empty members.
    explicit nv_html(nv_html_services services);

    // The install folder, as the configuration's lookup gives it.
    std::string of_getinifilepath() const;

    // The time-zone cookie script, the notice shown without JavaScript, and
    // the header band.
    std::string of_getbasetop() const;
    // The menu script, the menu bar and the drop-down menus; the maintenance
    // menu only for user type 1 (technicians).
    std::string of_getbasemenu(int ai_user_type) const;
    // A whole page: header, menu and a layer holding as_generate unchanged.
    std::string of_getbasepage(std::string_view as_generate, int ai_user_type) const;
    // The page title line with a rule under it.
    std::string of_getbasepagetitle(std::string_view as_title) const;
    // The title, one tab per entry of as_tabs (attributes from the same entry
    // of as_tabsjava; a missing entry is empty) and a frame holding
    // as_generated_dw. Tab ai_current_tab (counted from 1) is drawn open.
    std::string of_getbasetabs(std::string_view as_title, std::span<const std::string> as_tabs,
                               std::span<const std::string> as_tabsjava,
                               std::string_view as_generated_dw, int ai_current_tab) const;
    // The Prior and Next buttons of list pages.
    std::string of_getnextpriorbuttons() const;
    // The Submit button of edit pages.
    std::string of_getsubmitbutton() const;

    // A message page: header, the title when not empty, the message and,
    // when ab_displaylink, a link (with a target when as_linktarget is not
    // empty). No menu.
    std::string of_displaymessage(std::string_view as_msg, bool ab_displaylink,
                                  std::string_view as_linktext, std::string_view as_link,
                                  std::string_view as_linktarget, std::string_view as_title) const;
    // The page for a connection that is no longer valid.
    std::string of_sessionended() const;
    // The page for a call that cannot be displayed.
    std::string of_getcallnotfound() const;
    // The logon form posting sle_username and sle_password.
    std::string of_getlogonpage() const;
    // The page after a failed logon showing as_msg; as_title is not shown.
    std::string of_getlogonfailure(std::string_view as_msg, std::string_view as_title) const;

private:
    // The language file of this call: install folder + "/language.ini".
    std::string language_file() const;
    // One language text (section, key, English default) from file.
    std::string text(const std::string& file, std::string_view section, std::string_view key,
                     std::string_view default_text) const;
    // SYSPARAMS.WEB_TITLE, HTML-escaped; NULL gives the product name, any
    // failure or a missing row the empty text.
    std::string web_title() const;

    nv_html_services services_;
};
