// nv_view_contracts: the contracts panel under a customer's home page: the
// current contracts of the user's customer with their allowances, or the
// no-contract message when the customer wants it, or "". The home page runs
// it as "dwContracts"; nothing else creates it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/nv_remote_datawindow.h"

class nv_view_contracts : public nv_remote_datawindow {
public:
    // as_argstring: user id, connection id; any other number of fields
    // leaves both 0. The panel's form and script, "" or "SessionEnded".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels nothing; always 1.
    int16_t of_translate() override;
    // Whether the user's customer wants the no-contract warning
    // (CUSTOMERS.CONTRACT_WARNING_OPTION = 1).
    bool of_displaycontractwarning(int32_t al_user_id);
    // "You have no contracts." when the customer has none at all, else
    // "You are currently out of contract.".
    std::string of_contractmessage(int32_t aluserid);
};
