// Connection strings: the ODBC string inside a DBParm text, completed with
// the login fields and the options the layer relies on.
#include <algorithm>
#include <charconv>

#include "platform/db/transaction_impl.h"
#include "platform/db/wal_keeper.h"
#include "platform/text.h"

namespace platform::db {
namespace {

bool has_item(std::string_view cs, std::string_view key) {
    const std::string lower = text::lower(cs);
    return lower.rfind(std::string(key) + "=", 0) == 0 || lower.find(";" + std::string(key) + "=") != std::string::npos;
}

void append_item(std::string& cs, std::string_view item) {
    if (!cs.empty() && cs.back() != ';') cs += ';';
    cs += item;
}

}  // namespace

std::string odbc_connect_string(const Transaction& t) {
    std::string cs = connect_string_from_dbparm(t.dbparm);
    if (cs.empty()) return cs;
    if (!t.logid.empty() && !has_item(cs, "uid")) append_item(cs, "UID=" + t.logid + ";PWD=" + t.logpass);
    // psqlODBC: no savepoint of the driver's around each statement inside a
    // transaction (two round trips more per statement). A failed statement
    // spoils its transaction instead; the few callers that go on after one
    // take a db::Savepoint. An administrator's own Protocol item wins; other
    // drivers ignore it.
    if (!has_item(cs, "protocol")) append_item(cs, "Protocol=7.4-0");
    // SQLite driver: how long a second writer waits for the write lock. The
    // driver waits this long once in its busy handler and once more when it
    // retries the statement, so 5 s makes the documented 10 s (its default,
    // 100 s, made 200 s); psqlODBC ignores the item.
    if (!has_item(cs, "timeout")) append_item(cs, "Timeout=5000");
    // psqlODBC: Debian's driver entry turns the communication log on, which
    // writes every message of every connection (statements and values) to
    // the temporary folder. Off unless the string itself asks for it.
    if (!has_item(cs, "commlog")) append_item(cs, "CommLog=0");
    if (!has_item(cs, "debug")) append_item(cs, "Debug=0");
    return cs;
}

long long wal_bound_bytes(std::string_view cs) {
    const std::string lower = text::lower(cs);
    const std::string key = "wallimit=";
    size_t at = lower.rfind(key, 0) == 0 ? 0 : lower.find(";" + key);
    if (at == std::string::npos) return kDefaultWalBoundBytes;
    at = lower.find('=', at) + 1;
    const size_t end = std::min(lower.find(';', at), lower.size());
    const std::string_view value = text::trim_blanks(std::string_view(lower).substr(at, end - at));
    long long mib = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), mib);
    if (ec != std::errc() || ptr != value.data() + value.size() || mib < 1 || mib > (1LL << 20))
        return kDefaultWalBoundBytes;
    return mib << 20;
}

std::string connect_string_from_dbparm(std::string_view dbparm) {
    const std::string_view key = "connectstring";
    size_t i = 0;
    while (i < dbparm.size()) {
        // one "keyword=value" item; a quoted value may hold commas
        while (i < dbparm.size() && (dbparm[i] == ' ' || dbparm[i] == '\t' || dbparm[i] == ',')) ++i;
        const size_t name_start = i;
        while (i < dbparm.size() && dbparm[i] != '=' && dbparm[i] != ',') ++i;
        const std::string name = text::lower(text::trim_blanks(dbparm.substr(name_start, i - name_start)));
        if (i >= dbparm.size() || dbparm[i] != '=') continue;
        ++i;
        while (i < dbparm.size() && (dbparm[i] == ' ' || dbparm[i] == '\t')) ++i;
        std::string value;
        if (i < dbparm.size() && (dbparm[i] == '\'' || dbparm[i] == '"')) {
            const char q = dbparm[i++];
            const size_t close = dbparm.find(q, i);
            value = std::string(dbparm.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i));
            i = close == std::string_view::npos ? dbparm.size() : close + 1;
        } else {
            const size_t comma = dbparm.find(',', i);
            value = std::string(dbparm.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
            i = comma == std::string_view::npos ? dbparm.size() : comma;
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        }
        if (name == key) return value;
    }
    size_t b = 0, e = dbparm.size();
    while (b < e && (dbparm[b] == ' ' || dbparm[b] == '\t')) ++b;
    while (e > b && (dbparm[e - 1] == ' ' || dbparm[e - 1] == '\t')) --e;
    return std::string(dbparm.substr(b, e - b));
}

}  // namespace platform::db
