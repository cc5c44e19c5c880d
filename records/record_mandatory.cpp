// The record forms' mandatory fields, read and checked on the server.
#include "records/record_mandatory.h"

#include <vector>

#include "engine/empty_entry.h"
#include "platform/text.h"

namespace record_mandatory {

namespace {

using platform::Kind;
using platform::Value;

// The visible detail columns of ds, in the definition's order.
std::vector<std::string> shown_columns(nv_datastore& ds) {
    std::vector<std::string> out;
    // DataWindow.Objects is tab-separated; a name is kept only if it is a visible detail-band
    // column, and an empty list yields no names.
    const std::string names = ds.describe("DataWindow.Objects");
    size_t start = 0;
    while (start < names.size()) {
        size_t tab = names.find('\t', start);
        if (tab == std::string::npos) tab = names.size();
        std::string name = names.substr(start, tab - start);
        if (ds.describe(name + ".type") == "column" && ds.describe(name + ".band") == "detail" &&
            ds.describe(name + ".visible") == "1")
            out.push_back(std::move(name));
        start = tab + 1;
    }
    return out;
}

}  // namespace

std::map<std::string, int16_t> flags(platform::db::Transaction* trans) {
    std::map<std::string, int16_t> out;
    nv_datastore lds;
    // An unknown dataobject or a retrieve that does not give exactly one row leaves the map empty;
    // a non-string stored value gives every shown column flag 0.
    if (!lds.set_dataobject("d_mnt_customer_mandatory_fields")) return out;
    // Without a connection the retrieve fails and no field is required, as
    // with no row.
    (void)lds.set_trans_object(trans);
    if (lds.retrieve() != 1) return out;
    const Value stored = lds.get_item(1, "cust_mandatory_fields").value_or(Value());
    const std::string text = stored.kind() == Kind::String ? stored.str() : std::string();
    // Only the part of the tag before the first ';' counts: tag "col=3;x" with text "0120" reads
    // position 3, '2', so flag 2; a position past the text, below 1, unparsed or pointing at a
    // non-digit gives 0.
    for (const std::string& name : shown_columns(lds)) {
        const std::string tag = lds.describe(name + ".tag");
        const std::string first = tag.substr(0, tag.find(';'));
        const size_t eq = first.find('=');
        int16_t flag = 0;
        if (eq != std::string::npos) {
            const int32_t at = platform::text::to_key(first.substr(eq + 1)).value_or(0);
            if (at >= 1 && static_cast<size_t>(at) <= text.size()) {
                const char c = text[static_cast<size_t>(at) - 1];
                if (c >= '0' && c <= '9') flag = static_cast<int16_t>(c - '0');
            }
        }
        out[name] = flag;
    }
    return out;
}

std::string missing(const nv_datastore& ds, std::span<const record_script::check> checks) {
    for (const record_script::check& c : checks) {
        // Checks run in the given order, so the first empty column's message wins.
        if (engine::empty_entry(ds.get_item(1, c.column).value_or(Value()))) return c.message;
    }
    return "";
}

}  // namespace record_mandatory
