// nv_call_customer_lists: one customer's lists of the technician's call
// page (serial numbers, current contracts with their usage, the products of
// his contract kinds, his contract warning) as a JSON object, for the page's
// script when the technician picks another customer on a new call. Not a
// page: the web host answers its text as it stands (qvCallCustomerLists.asp,
// host/customer_lists.cpp); it holds no form.
#pragma once

#include <string>

#include "engine/nv_remote_datawindow.h"

class nv_call_customer_lists : public nv_remote_datawindow {
public:
    // as_argstring: "user_id\nconn_id\ncust_no". Answers "SessionEnded";
    // "NotOffered" for a user who may not log new calls or a customer
    // number that is none the new-call form offers (nothing is read for
    // it); else the lists (logged_calls_script::customer_lists), JSON safe
    // inside a script element too. The other arguments are not used.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;

private:
    // True when the customer is one the new-call form offers (in use).
    bool offered_customer(int32_t al_cust_no);
};
