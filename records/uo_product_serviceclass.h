// uo_product_serviceclass: the server-side half of the product form's save.
// The product details page registers it on its DataStore; before any row is
// written it checks that the posted form is the requested product, takes
// the code of the chosen status, requires the description, stamps the
// change and numbers a new product from the key counter ("products",
// "product_no").
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_product_serviceclass : public nv_serviceclass {
public:
    // Takes the status code of the posted choice; answers 0.
    std::optional<long> htmlcontextapplied(std::string& action, nv_datastore& ds) override;
    // 0 lets the save go on; 1 refuses it after raising a readable error on
    // the DataStore. Only a one-row save of a row that will be written is
    // stamped: a delete is not.
    std::optional<long> updatestart(nv_datastore& ds) override;
};

// uo_product_notes_serviceclass: the check of the product notes form's
// save: the requested product's row, never a new row and never a deletion
// (the notes page writes only PRODUCTS.NOTES).
class uo_product_notes_serviceclass : public nv_serviceclass {
public:
    std::optional<long> updatestart(nv_datastore& ds) override;
};
