// The session-ended page.
#include "frame/nv_sessionended.h"

#include "config/nv_inifile.h"
#include "engine/nv_html.h"

// The builder gets a null transaction when no instance is attached. No connection is attempted.
std::string nv_sessionended::onetripex() {
    nv_html html({[] { return nv_inifile::of_getinifilepath(); }, {}, instance() ? &instance()->sqlca() : nullptr});
    return html.of_sessionended();
}
