// f_getdateformat over the transaction object.
#include "config/f_getdateformat.h"

#include <span>
#include <stdexcept>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/expr/expression.h"

std::string f_getdateformat(platform::db::Transaction* trans) {
    if (trans == nullptr || trans->dbhandle() == 0) return {};
    std::vector<platform::Value> row;
    const platform::db::Want want[] = {platform::db::Want::String};
    if (trans->select_into("SELECT SYSPARAMS.SYSTEM_DATEFORMAT FROM SYSPARAMS", {}, row, want) !=
            platform::db::kSqlOk ||
        row.empty() || row[0].is_null())
        return {};
    const std::string s = row[0].to_text();
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

namespace config {

void register_date_functions() {
    platform::dw::register_host_function(
        "f_getdateformat", [](platform::dw::EvalContext& ctx, std::span<const platform::Value> args) {
            if (!args.empty()) throw std::invalid_argument("f_getdateformat takes no arguments");
            return platform::Value(f_getdateformat(ctx.transaction()));
        });
}

}  // namespace config
