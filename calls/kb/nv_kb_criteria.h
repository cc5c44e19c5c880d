// nv_kb_criteria: the knowledge base's search form. The results page runs it
// as "dwSearch" above its list; it answers the form's script and HTML (no
// page chrome) or "SessionEnded". Go sends the browser to the knowledge-base
// page with the criteria, URL-encoded, in its query string.
#pragma once

#include <cstdint>
#include <string>

#include "engine/nv_remote_datawindow.h"

class nv_kb_criteria : public nv_remote_datawindow {
public:
    std::string is_ini;  // exposed; read by nothing

    nv_kb_criteria();

    // as_argstring: search text, product, search option, keyword option,
    // customer number (unused), connection id, user id, call count; any other
    // number of fields leaves every value empty or 0.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the form from language.ini; blank texts keep the form's own.
    int16_t of_translate() override;
    // dwSearch_ButtonClicked: Go opens the knowledge-base page.
    std::string of_getbuttonclickedjavascript();
    // The script element: the Go handler and f_setfocus.
    std::string of_getjavascript();
    // f_setfocus: the focus to the search box.
    std::string of_getsetfocusjavascript();
    // The row's criteria: the product when -1 or above 0, the text when not
    // empty, each option when it is one the form offers, the count when above
    // 0. Always 1.
    int16_t of_setdefaults(int16_t ai_row, int32_t al_product, const std::string& as_search_str,
                           int16_t ai_search_options, int16_t ai_keyword_options, int32_t al_call_count);

protected:
    // The product list's placeholder, "(All)" or its translation.
    std::string all_text();
    // Names the product list's shared address on the form (the browser
    // fills it): "" or the Modify's error. Nothing without versions (list
    // cache off).
    std::string of_setclientlists();
};
