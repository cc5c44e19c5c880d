// hdadmin: the administration command. The desktop product that normally
// fills the shared tables is not part of this system, so this command
// creates an install folder with its database, or the schema on a server.
//
//   hdadmin install DIR [--demo] [--connect STRING] [--registry FILE]
//   hdadmin schema --connect STRING [--demo]
//   hdadmin password USER [--connect STRING] [--registry FILE]
//   hdadmin generate [--connect STRING] [--registry FILE] [--calls N] ... [--password-stdin]
//   hdadmin recount [--connect STRING] [--registry FILE]
//
// Exit status: 0 done, 1 failed, 2 wrong arguments.
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/admin/admin_generate.h"
#include "config/admin/admin_install.h"
#include "config/admin/admin_password_input.h"
#include "config/dbparm.h"
#include "config/nv_inifile.h"
#include "config/password.h"
#include "config/schema/progress.h"
#include "config/schema/schema_call_sets.h"
#include "config/schema/schema_kb_terms.h"
#include "config/schema/schema_rows.h"
#include "config/web_session.h"
#include "platform/db/transaction.h"
#include "platform/text.h"

namespace platform::dw {
// config/admin/defaults/logins.ini, compiled in (config/CMakeLists.txt).
std::string_view hdadmin_default_logins();
}  // namespace platform::dw

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  hdadmin install DIR [--demo] [--connect STRING] [--registry FILE]\n"
    "      creates or completes the install folder DIR: tressa.ini, tressd.ini,\n"
    "      the context secret, helpdesk.env, the registry value \"Install Dir\"\n"
    "      and the database (a SQLite file in DIR, or the database that the\n"
    "      ODBC connection STRING names) with its schema and seed rows\n"
    "  hdadmin schema --connect STRING [--demo]\n"
    "      creates the schema and seed rows on the database STRING names\n"
    "  hdadmin password USER [--connect STRING] [--registry FILE]\n"
    "      sets USER's password on the database STRING names (default: the\n"
    "      install folder's tressa.ini): typed twice at a prompt on a terminal,\n"
    "      else read as one line from standard input\n"
    "  hdadmin generate [--connect STRING] [--registry FILE] [--calls N] [--customers N]\n"
    "                   [--products N] [--technicians N] [--years N] [--open-percent N]\n"
    "                   [--seed N] [--today yyyy-mm-dd] [--no-analyze] [--password-stdin]\n"
    "      adds a large generated data set (default 1000000 calls, 2000 customers,\n"
    "      300 products, 40 technicians over 5 years up to today, 20 % open, seed 1)\n"
    "      to the database STRING names (default: the install folder's tressa.ini);\n"
    "      with --password-stdin every generated user gets the password typed twice\n"
    "      at a prompt on a terminal, else read as one line from standard input\n"
    "  hdadmin recount [--connect STRING] [--registry FILE]\n"
    "      takes the kept call and knowledge-base counts again from the calls,\n"
    "      makes the calls' change log (its triggers, its state) as the schema\n"
    "      makes it and has every host build its sets of calls again (after a\n"
    "      data-only restore that ran with the triggers off, or a change of the\n"
    "      log's triggers)\n"
    "options:\n"
    "  --demo           also load the demo data set\n"
    "  --connect STRING an ODBC connection string (DRIVER=...;... or DSN=...)\n"
    "  --registry FILE  the registry stand-in's file (default: HD_REGISTRY_INI,\n"
    "                   else /etc/helpdesk/registry.ini)\n";

struct Args {
    std::string command;
    std::string dir;
    std::string connect;
    std::string registry;
    bool demo = false;
    config::GenerateOptions generate;
};

// A whole number in [lo, hi], or nullopt.
std::optional<long> whole(std::string_view text, long lo, long hi) {
    long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

// Applies one option of the generate command; false when it is not one of
// them, an error text in why when its value does not fit.
bool generate_option(config::GenerateOptions& g, std::string_view name, std::string_view value, std::string& why) {
    struct Numeric {
        std::string_view name;
        long lo, hi;
        long* target;
    };
    long years = g.years, open = g.open_percent, seed = static_cast<long>(g.seed);
    const Numeric numeric[] = {{"--calls", 0, 100000000, &g.calls},       {"--customers", 1, 10000000, &g.customers},
                               {"--products", 1, 1000000, &g.products},    {"--technicians", 1, 100000, &g.technicians},
                               {"--years", 1, 50, &years},                 {"--open-percent", 0, 100, &open},
                               {"--seed", 0, 2147483647, &seed}};
    for (const Numeric& n : numeric) {
        if (name != n.name) continue;
        const std::optional<long> v = whole(value, n.lo, n.hi);
        if (!v) why = std::string(name) + " needs a whole number from " + std::to_string(n.lo) + " to " + std::to_string(n.hi);
        else *n.target = *v;
        g.years = static_cast<int>(years);
        g.open_percent = static_cast<int>(open);
        g.seed = static_cast<uint64_t>(seed);
        return true;
    }
    if (name != "--today") return false;
    const std::optional<platform::Date> d = value.size() == 10 ? platform::parse_date(value) : std::nullopt;
    if (!d) why = "--today needs a date yyyy-mm-dd";
    else g.today = *d;
    return true;
}

// nullopt with a message on stderr when the arguments do not fit.
std::optional<Args> parse(const std::vector<std::string_view>& argv) {
    Args a;
    auto bad = [](const std::string& why) {
        std::cerr << "hdadmin: " << why << "\n" << kUsage;
        return std::nullopt;
    };
    if (argv.empty()) return bad("no command given");
    a.command = argv[0];
    if (a.command != "install" && a.command != "schema" && a.command != "password" && a.command != "generate" &&
        a.command != "recount")
        return bad("unknown command \"" + a.command + "\"");
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        std::string why;
        if (arg == "--demo" && a.command != "generate" && a.command != "recount") {
            a.demo = true;
        } else if (arg == "--no-analyze" && a.command == "generate") {
            a.generate.analyze = false;
        } else if (arg == "--password-stdin" && a.command == "generate") {
            a.generate.users_password.emplace();
        } else if (a.command == "generate" &&
                   generate_option(a.generate, arg, i + 1 < argv.size() ? argv[i + 1] : "", why)) {
            if (!why.empty()) return bad(why);
            ++i;
        } else if (arg == "--connect" || arg == "--registry") {
            if (i + 1 >= argv.size()) return bad(std::string(arg) + " needs a value");
            (arg == "--connect" ? a.connect : a.registry) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return bad("unknown option " + std::string(arg));
        } else if ((a.command == "install" || a.command == "password") && a.dir.empty()) {
            a.dir = arg;
        } else {
            return bad("unexpected argument \"" + std::string(arg) + "\"");
        }
    }
    if (a.command == "install" && a.dir.empty()) return bad("install needs the folder DIR");
    if (a.command == "password" && a.dir.empty()) return bad("password needs the user name USER");
    if (a.command == "schema" && a.connect.empty()) return bad("schema needs --connect STRING");
    if (a.command == "schema" && !a.registry.empty()) return bad("--registry belongs to install");
    return a;
}

// Connects to the database connect names, or else the install folder's
// (tressa.ini [Database1]); false with a message on stderr.
bool connect_to(platform::db::Transaction& t, const std::string& connect) {
    if (!connect.empty()) {
        t.dbparm = "ConnectString='" + connect + "'";
    } else {
        const std::string file = nv_inifile::of_getappinifilepath();
        t.dbms = nv_inifile::of_getprofilestring(file, "Database1", "DBMS", "ODBC");
        t.dbparm = config::of_getdbparm(file, "Database1", "SQL Anywhere");
    }
    if (t.connect() == 0) return true;
    std::cerr << "hdadmin: cannot connect to the database: " << t.sqlerrtext << "\n";
    return false;
}

// The password command: a.dir holds the user name.
int set_password(const std::string& user, const std::string& connect) {
    std::string why;
    const std::optional<std::string> password = config::read_new_password("New password for " + user + ": ", &why);
    if (!password) {
        std::cerr << "hdadmin: " << why << "\n";
        return 1;
    }
    platform::db::Transaction t;
    if (!connect_to(t, connect)) return 1;
    std::string error;
    // A new password ends every web session of the user: whoever knew the
    // old one is out.
    std::string stored;
    const bool ok = config::set_user_password(t, user, *password, &error, &stored) &&
                    config::end_user_sessions(t, stored, std::nullopt, &error);
    (void)t.disconnect();  // both steps committed or rolled back: nothing is pending
    if (!ok) {
        std::cerr << "hdadmin: " << error << "\n";
        return 1;
    }
    // Named as stored: the name typed may be any spelling of it.
    std::cout << "The password of " << stored << " is set; the user's web sessions have ended.\n";
    return 0;
}

// The recount command: the kept counts taken again from the calls.
int recount(const std::string& connect) {
    platform::db::Transaction t;
    t.statement_timeout_seconds = 0;  // every call is read: minutes at a million
    if (!connect_to(t, connect)) return 1;
    std::string error;
    // The change log made as the schema makes it, and the sets of calls
    // built again by every host, as after a restore that ran without the
    // triggers.
    const bool ok = config::repair_kept_counts(t, &error) &&
                    config::rows::in_transaction(t, &error, [&](std::string* e) { return config::reset_call_changes(t, e); });
    config::progress::end();
    (void)t.disconnect();  // committed or rolled back: nothing is pending
    if (!ok) {
        std::cerr << "hdadmin: " << error << "\n";
        return 1;
    }
    std::cout << "The kept call and knowledge-base counts are taken again from the calls; the change log of the "
                 "calls is as the schema makes it; every host builds its sets of calls again.\n";
    return 0;
}

int generate(config::GenerateOptions options, const std::string& connect) {
    if (options.users_password) {
        std::string why;
        options.users_password = config::read_new_password("Password for the generated users: ", &why);
        if (!options.users_password) {
            std::cerr << "hdadmin: " << why << "\n";
            return 1;
        }
        if (options.users_password->empty()) {
            std::cerr << "hdadmin: --password-stdin read no password\n";
            return 1;
        }
    }
    platform::db::Transaction t;
    if (!connect_to(t, connect)) return 1;
    const auto started = std::chrono::steady_clock::now();
    config::GenerateCounts n;
    std::string error;
    const bool ok = config::generate_data(t, options, n, &error);
    config::progress::end();
    (void)t.disconnect();  // the data is committed; the process ends next
    if (!ok) {
        std::cerr << "hdadmin: " << error << "\n";
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "generated " << n.calls << " calls (" << n.open << " open, " << n.published << " published), "
              << n.additional_calls << " further calls, " << n.activities << " activity rows, " << n.customers
              << " customers, " << n.contacts << " contacts, " << n.products << " products, " << n.customer_products
              << " customer products, " << n.customer_contracts << " customer contracts, " << n.users << " users in "
              << static_cast<long>(seconds + 0.5) << " s\n";
    if (!options.users_password)
        std::cout << "The generated users have no password yet and cannot log on until one is set "
                     "(--password-stdin, hdadmin password).\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    const std::optional<Args> a = parse(args);
    if (!a) return 2;
    config::progress::enable_on_terminal();
    if (!a->registry.empty()) {
        // helpdesk.env records it for the web host, which runs elsewhere.
        std::error_code ec;
        const std::string path = std::filesystem::absolute(a->registry, ec).string();
        ::setenv("HD_REGISTRY_INI", (ec ? a->registry : path).c_str(), 1);
    }

    if (a->command == "password") return set_password(a->dir, a->connect);
    if (a->command == "generate") return generate(a->generate, a->connect);
    if (a->command == "recount") return recount(a->connect);

    config::Steps steps;
    std::string error;
    bool ok = false;
    if (a->command == "install") {
        config::InstallOptions options;
        options.dir = a->dir;
        options.connect = a->connect;
        options.demo = a->demo;
        options.logins_ini = std::string(platform::dw::hdadmin_default_logins());
        ok = config::install_folder(options, steps, &error);
    } else {
        ok = config::install_schema(a->connect, a->demo, steps, &error);
    }
    config::progress::end();
    for (const std::string& step : steps) std::cout << step << "\n";
    if (!ok) {
        std::cerr << "hdadmin: " << error << "\n";
        return 1;
    }
    if (a->demo)
        std::cout << "The demo users have no password yet and cannot log on until one is set.\n";
    return 0;
}
