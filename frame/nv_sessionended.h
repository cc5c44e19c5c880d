// nv_sessionended: the page for a connection that is no longer valid,
// leading back to the logon form. It does not connect: the header shows a
// title only when the thread's transaction object is open already.
#pragma once

#include <string>

#include "platform/automation/object.h"

class nv_sessionended : public platform::automation::Object {
public:
    // The session-ended page; always a page.
    std::string onetripex();
};
