// uo_customer_serviceclass: the server-side half of the customer form's
// save. The customer details page registers it on its DataStore; before any
// row is written it checks that the posted form is the requested customer,
// takes the codes of the chosen drop-down entries, requires the name and
// the fields the site makes mandatory, stamps the change and numbers a new
// customer from the key counter.
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_customer_serviceclass : public nv_serviceclass {
public:
    // Takes the drop-down codes of the posted choices; answers 0.
    std::optional<long> htmlcontextapplied(std::string& action, nv_datastore& ds) override;
    // 0 lets the save go on; 1 refuses it after raising a readable error on
    // the DataStore (a form of another customer, a customer without a name
    // or a mandatory field, a number that could not be allocated). Only a
    // one-row save of a row that will be written is stamped: a delete is not.
    std::optional<long> updatestart(nv_datastore& ds) override;
};
