/*
 * Converts text between UTF-8 and UTF-16 for the ODBC wide calls, reads a handle's diagnostic
 * records into a Diag, and maps a Diag to the database's own error number and to a kind of
 * failure. read_diag is the entry point for errors: its Diag feeds database_code, connection_lost,
 * timed_out and lock_wait_ran_out, and the number from database_code is what failure_kind expects.
 * exec_direct and prepare pick the narrow or wide ODBC call by the connection's text mode,
 * converting the statement first when wide. StmtHandle owns a statement handle and frees it once.
 */
#include "platform/db/odbc_util.h"

#include <vector>

namespace platform::db {
namespace {

// Substituted for every malformed byte sequence and unpaired surrogate, so neither conversion ever
// fails.
constexpr char32_t kReplacement = 0xFFFD;

// Chooses the length by range: one byte below 0x80, two below 0x800, three below 0x10000, else
// four. For example, U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; advances i past it (one byte when
// malformed).
char32_t next_utf8(std::string_view s, size_t& i) {
    // The lead byte fixes the sequence length and the smallest code point that length may carry.
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b < 0x80) {
        ++i;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, c = b & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end of the text skips only its lead byte, so the bytes after it
    // are decoded on their own.
    if (i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char n = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is skipped, so the byte that broke the sequence starts the next
        // decode.
        if ((n & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += len;
    // Overlong forms, values past U+10FFFF and surrogates consume the whole sequence but still
    // yield U+FFFD. For example, 0xC0 0x80 decodes to 0, which is below the minimum of 0x80.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    return c;
}

bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// The SQLite driver reports every constraint failure with the primary code
// 19; the message tells which kind, and the extended code is what the
// database itself would give.
long sqlite_code(const Diag& diag) {
    const std::string_view t = diag.text;
    // The message texts are tried before the native code, since the driver gives every kind the
    // same primary code.
    if (contains(t, "UNIQUE constraint failed") || contains(t, "PRIMARY KEY must be unique") ||
        contains(t, "is not unique"))
        return 2067;  // SQLITE_CONSTRAINT_UNIQUE
    if (contains(t, "FOREIGN KEY constraint failed")) return 787;  // SQLITE_CONSTRAINT_FOREIGNKEY
    if (contains(t, "NOT NULL constraint failed") || contains(t, "may not be NULL"))
        return 1299;  // SQLITE_CONSTRAINT_NOTNULL
    if (contains(t, "CHECK constraint failed")) return 275;  // SQLITE_CONSTRAINT_CHECK
    return diag.native;
}

// psqlODBC's native number says nothing; the SQLSTATE is the server's code.
long postgres_code(const Diag& diag) {
    const std::string& s = diag.state;
    if (s.size() != 5) return diag.native;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool all = true;
    for (char c : s) all = all && digit(c);
    // An all-digit state such as "23505" becomes the number 23505.
    if (all) return std::stol(s);
    // "42P01": the class, as 42000, since letters have no number.
    if (digit(s[0]) && digit(s[1])) return ((s[0] - '0') * 10 + (s[1] - '0')) * 1000;
    return diag.native;
}

}  // namespace

// Code points from 0x10000 up become a surrogate pair. For example, U+1F600 leaves 0xF600, which
// gives 0xD800+0x3D = 0xD83D and then 0xDC00+0x200 = 0xDE00. The reserve is enough because UTF-16
// never needs more units than UTF-8 has bytes.
WString utf8_to_wide(std::string_view s) {
    WString out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char32_t c = next_utf8(s, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<SQLWCHAR>(0xD800 + (c >> 10));
            out += static_cast<SQLWCHAR>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<SQLWCHAR>(c);
        }
    }
    return out;
}

// n counts units, and no terminator is needed. A high surrogate directly followed by a low one is
// joined into one code point; any other surrogate becomes U+FFFD.
std::string wide_to_utf8(const SQLWCHAR* s, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        put_utf8(out, c);
    }
    return out;
}

// Reads at most five records and stops at the first call that fails, which is also how fewer
// records end. State and native come from record 1, and the texts are joined with newlines.
Diag read_diag(SQLSMALLINT type, SQLHANDLE h, bool wide) {
    Diag d;
    for (SQLSMALLINT rec = 1; rec <= 5; ++rec) {
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        std::string state, text;
        SQLRETURN r;
        if (wide) {
            SQLWCHAR st[6] = {0};
            std::vector<SQLWCHAR> msg(2048);
            r = SQLGetDiagRecW(type, h, rec, st, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
            if (!ok(r)) break;
            // Only the five units of the SQLSTATE are read; the sixth unit of st is the
            // terminator.
            state = wide_to_utf8(st, 5);
            // len gives the full length even when the message was cut, so it is clamped to the
            // buffer less its terminator. A negative len counts as empty.
            const size_t n = std::min<size_t>(len < 0 ? 0 : static_cast<size_t>(len), msg.size() - 1);
            text = wide_to_utf8(msg.data(), n);
        } else {
            SQLCHAR st[6] = {0};
            std::vector<SQLCHAR> msg(4096);
            r = SQLGetDiagRec(type, h, rec, st, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
            if (!ok(r)) break;
            state.assign(reinterpret_cast<const char*>(st), 5);
            const size_t n = std::min<size_t>(len < 0 ? 0 : static_cast<size_t>(len), msg.size() - 1);
            text.assign(reinterpret_cast<const char*>(msg.data()), n);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (rec == 1) {
            d.state = state;
            d.native = native;
        } else {
            d.text += '\n';
        }
        d.text += text;
    }
    return d;
}

long database_code(Dialect d, const Diag& diag) {
    switch (d) {
        case Dialect::SQLite: return sqlite_code(diag);
        case Dialect::PostgreSQL: return postgres_code(diag);
        case Dialect::Unknown: break;
    }
    // Reached for Dialect::Unknown.
    return diag.native;
}

bool connection_lost(const Diag& d) {
    if (d.cut) return true;
    // rfind at position 0 is a prefix test, so it matches every state of class 08.
    if (d.state.rfind("08", 0) == 0) return true;
    return d.state == "57P01" || d.state == "57P02" || d.state == "57P03";
}

bool timed_out(const Diag& d) { return d.state == "57014" || d.state == "HYT00"; }

bool lock_wait_ran_out(Dialect dialect, const Diag& d) {
    // PostgreSQL is judged by its SQLSTATE strings here; failure_kind sees the same states as the
    // numbers database_code makes of them.
    if (dialect == Dialect::PostgreSQL) return d.state == "55P03" || d.state == "40P01" || d.state == "40001";
    // The SQLite driver reports the primary result code as the native one.
    return dialect == Dialect::SQLite && ((d.native & 0xFF) == 5 || (d.native & 0xFF) == 6);
}

// code is expected as database_code gives it. When the code matches nothing, the text is tried as
// well.
FailureKind failure_kind(Dialect dialect, long code, std::string_view text) {
    if (dialect == Dialect::PostgreSQL) {
        // SQLSTATEs as database_code() reads them: 55P03 is 55000, 40P01 40000.
        if (code == 55000 || code == 40000 || code == 40001) return FailureKind::busy;
        if (code == 53100) return FailureKind::full;
        if (code == 25006) return FailureKind::readonly;
    } else if (dialect == Dialect::SQLite && code > 0) {
        // The low byte of an extended code is its primary code. For example, 2067 & 0xFF is 19,
        // which matches no case here, so a unique-constraint failure falls through to the text
        // checks.
        switch (code & 0xFF) {
            case 5:
            case 6: return FailureKind::busy;
            case 13: return FailureKind::full;
            case 8: return FailureKind::readonly;
            default: break;
        }
    }
    // The texts of SQLite's and PostgreSQL's own messages, for codes a caller
    // replaced.
    if (contains(text, "database is locked") || contains(text, "database table is locked") ||
        contains(text, "could not obtain lock") || contains(text, "deadlock detected"))
        return FailureKind::busy;
    if (contains(text, "database or disk is full") || contains(text, "No space left on device"))
        return FailureKind::full;
    if (contains(text, "readonly database") || contains(text, "read-only transaction")) return FailureKind::readonly;
    return FailureKind::other;
}

// h_ is nulled after the free, so a second call, or the destructor after a call, frees nothing.
void StmtHandle::reset() {
    if (h_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h_);
    h_ = SQL_NULL_HSTMT;
}

SQLRETURN exec_direct(SQLHSTMT h, std::string_view sql, bool wide) {
    if (wide) {
        WString w = utf8_to_wide(sql);
        return SQLExecDirectW(h, w.data(), static_cast<SQLINTEGER>(w.size()));
    }
    // SQLExecDirect takes a non-const SQLCHAR*, hence the copy. The length is passed, so no
    // terminator is relied on.
    std::string s(sql);
    return SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(s.data()), static_cast<SQLINTEGER>(s.size()));
}

SQLRETURN prepare(SQLHSTMT h, std::string_view sql, bool wide) {
    if (wide) {
        WString w = utf8_to_wide(sql);
        return SQLPrepareW(h, w.data(), static_cast<SQLINTEGER>(w.size()));
    }
    std::string s(sql);
    return SQLPrepare(h, reinterpret_cast<SQLCHAR*>(s.data()), static_cast<SQLINTEGER>(s.size()));
}

// SQL_CLOSE ends the cursor and SQL_RESET_PARAMS drops the parameter bindings. The prepared
// statement survives for the next execution.
void close_statement(SQLHSTMT h) {
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
}

}  // namespace platform::db
