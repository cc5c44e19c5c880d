// f_getdateformat over the transaction object.
#include "config/f_getdateformat.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/call_scope.h"
#include "platform/db/list_cache.h"
#include "platform/db/transaction.h"
#include "platform/dw/expr/expression.h"

namespace {

std::string read_date_format(platform::db::Transaction& trans) {
    std::vector<platform::Value> row;
    const platform::db::Want want[] = {platform::db::Want::String};
    if (trans.select_into("SELECT SYSPARAMS.SYSTEM_DATEFORMAT FROM SYSPARAMS", {}, row, want) !=
            platform::db::kSqlOk ||
        row.empty() || row[0].is_null())
        return {};
    const std::string s = row[0].to_text();
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The format read last, for the outer call that read it: a form's computed
// fields ask for it once each, and one call reads it once. Plain data only
// (no thread-local destructors in the component libraries).
struct ReadFormat {
    uint64_t call = 0;
    const platform::db::Transaction* trans = nullptr;
    unsigned long long writes = 0;
    size_t size = 0;
    char text[64] = {};
};
thread_local ReadFormat read_format;

}  // namespace

std::string f_getdateformat(platform::db::Transaction* trans) {
    if (trans == nullptr || trans->dbhandle() == 0) return {};
    ReadFormat& kept = read_format;
    const uint64_t call = platform::outer_call_serial();
    if (call != 0 && kept.call == call && kept.trans == trans && kept.writes == platform::db::thread_writes())
        return std::string(kept.text, kept.size);
    const std::string format = read_date_format(*trans);
    if (call != 0 && format.size() <= sizeof kept.text) {
        kept = ReadFormat{call, trans, platform::db::thread_writes(), format.size(), {}};
        format.copy(kept.text, format.size());
    }
    return format;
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
