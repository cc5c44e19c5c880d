// Retrieval with argument strings and drop-down population.
#include <algorithm>

#include "engine/nv_remote_datawindow.h"
#include "engine/nv_retreival_arg.h"

namespace {

// The argument limit is checked both before an immediate retrieval and before a deferred one.
constexpr size_t kMaxArguments = 16;

// Saturates instead of wrapping, so 40000 rows read as 32767 and not as a negative error code.
int16_t capped(long rows) { return static_cast<int16_t>(std::clamp<long>(rows, -32768, 32767)); }

}  // namespace

int16_t nv_remote_datawindow::of_parseargs(const std::string& as_argstring,
                                           std::vector<nv_typed_value>& a_values) {
    // The bound definition's declared arguments are described and handed, with the argument
    // string, to the parser that fills a_values.
    return nv_parse_retrieval_args(ids_datastore.describe("datawindow.table.arguments"), as_argstring,
                                   a_values);
}

int16_t nv_remote_datawindow::of_parseargs(const std::string& as_argstring,
                                           std::vector<nv_typed_value>& a_values,
                                           platform::dw::DataStore& a_child) {
    // Same as the overload above, but the declarations come from the given child DataStore, for a
    // drop-down.
    return nv_parse_retrieval_args(a_child.describe("datawindow.table.arguments"), as_argstring, a_values);
}

// Retrieves a_ds with 0 to 16 values; more give -1 without retrieval.
int16_t nv_remote_datawindow::of_retrievewith(platform::dw::DataStore& a_ds,
                                              const std::vector<nv_typed_value>& a_values) {
    if (a_values.size() > kMaxArguments) return -1;
    return capped(a_ds.retrieve(a_values));
}

int16_t nv_remote_datawindow::retrieve() {
    // When retrieval is not allowed, for example after loading a saved report, the current row
    // count is returned instead, so the loaded rows stay.
    int16_t rows = ib_allowretrieve ? capped(ids_datastore.retrieve()) : capped(ids_datastore.row_count());
    of_continuework(true);
    return rows;
}

int16_t nv_remote_datawindow::retrieveex(const std::string& argstring) {
    // Disallowed retrieval answers 1, an empty argument string answers 0 without retrieving, and
    // otherwise retrieval runs only after the parse answered 1.
    int16_t rc = 1;
    if (!ib_allowretrieve) {
        rc = 1;
    } else if (argstring.empty()) {
        rc = 0;
    } else {
        std::vector<nv_typed_value> values;
        rc = of_parseargs(argstring, values);
        if (rc == 1) rc = of_retrievewith(ids_datastore, values);
    }
    // Runs on every path, including the refusals.
    of_continuework(true);
    return rc;
}

// The result is a 16-bit integer: a list longer than 32767 rows answers
// 32767 rather than a wrapped, negative count that would read as an error.
int16_t nv_remote_datawindow::of_populatedddw(const std::string& as_column, const std::string& as_arg) {
    if (as_column.empty()) return 0;
    platform::dw::DataStore* child = ids_datastore.find_child(as_column);
    if (!child) return -1;
    // A transaction that cannot be set stops here, with the engine's own code as the result.
    if (int rc = child->set_trans_object(of_sqlca()); rc != 1) return static_cast<int16_t>(rc);
    std::vector<nv_typed_value> values;
    if (!as_arg.empty()) {
        if (int16_t rc = of_parseargs(as_arg, values, *child); rc != 1) return rc;
    }
    // Without deferral the child is retrieved now; with it, the same limit is checked and the
    // values move into the child for a later retrieval.
    if (!ib_deferdddw) return of_retrievewith(*child, values);
    if (values.size() > kMaxArguments) return -1;
    child->defer_retrieve(std::move(values));
    return 1;
}

// load_children answering 0 maps to 1; any other answer maps to -1.
int16_t nv_remote_datawindow::of_loaddddws() { return ids_datastore.load_children() == 0 ? 1 : -1; }
