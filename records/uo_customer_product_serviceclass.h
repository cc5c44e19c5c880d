// uo_customer_product_serviceclass: the check of a customer-product form's
// save. The customer-product page stamps its rows itself before they are
// shown; this class refuses a save whose rows are not the requested
// customer's holdings of the requested product, takes the codes of the
// chosen drop-down entries into prod_no and status_no, and refuses a
// holding without a product, before anything is written.
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_customer_product_serviceclass : public nv_serviceclass {
public:
    // Takes the drop-down codes of the posted choices; answers 0.
    std::optional<long> htmlcontextapplied(std::string& action, nv_datastore& ds) override;
    // 0 lets the save go on; 1 refuses it after raising a readable error on
    // the DataStore.
    std::optional<long> updatestart(nv_datastore& ds) override;
};
