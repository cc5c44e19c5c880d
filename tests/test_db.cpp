#include "test_db.h"

#include <dlfcn.h>
#include <link.h>
#include <odbcinst.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/text.h"

namespace hdtest {
namespace {

std::string unique_suffix() {
    static std::atomic<int> counter{0};
    return std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// LeakSanitizer's tracer crashes at exit over the thread-local block of an
// ODBC driver that the driver manager has unloaded (the last connection's
// handles freed) and loaded again. Once the driver is loaded, the tests pin
// it for the life of the process. odbcinst.ini names the driver's file
// relative to the driver manager's own folder, which dlopen does not search,
// so the pin goes to the copy the driver manager loaded.
void keep_postgres_driver_loaded(const std::string& connect) {
    static std::once_flag once;
    std::call_once(once, [&connect] {
        // The driver's section as the connection string names it: DRIVER={...}.
        std::string section = "PostgreSQL Unicode";
        const size_t at = platform::text::upper(connect).find("DRIVER={"), end = connect.find('}', at);
        if (at != std::string::npos && end != std::string::npos) section = connect.substr(at + 8, end - at - 8);
        char name[1024] = {};
        if (SQLGetPrivateProfileString(section.c_str(), "Driver", "", name, sizeof name, "ODBCINST.INI") <= 0)
            return;  // a driver named by its path: nothing to find by name
        struct Search {
            std::string file;
            std::string found;
        } search{std::filesystem::path(name).filename().string(), {}};
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                auto* s = static_cast<Search*>(data);
                if (info->dlpi_name == nullptr || std::filesystem::path(info->dlpi_name).filename() != s->file)
                    return 0;
                s->found = info->dlpi_name;
                return 1;
            },
            &search);
        ASSERT_FALSE(search.found.empty()) << "the PostgreSQL driver " << name << " is not loaded";
        EXPECT_NE(dlopen(search.found.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE), nullptr) << dlerror();
    });
}

std::unique_ptr<platform::db::Transaction> open(const std::string& dbparm) {
    auto t = std::make_unique<platform::db::Transaction>();
    t->dbparm = dbparm;
    (void)t->connect();  // callers check sqlcode and sqlerrtext
    return t;
}

}  // namespace

TestDatabase::TestDatabase(const std::string& kind) : kind_(kind) {
    if (kind == "sqlite") {
        file_ = (std::filesystem::temp_directory_path() / ("hd_test_" + unique_suffix() + ".db")).string();
        // A run that was killed leaves its files; a later process of the
        // same number must not start on that database.
        std::error_code ec;
        for (const char* ext : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(file_ + ext, ec);
        dbparm_ = "ConnectString='DRIVER=SQLite3;Database=" + file_ + "'";
        trans_ = open(dbparm_);
    } else {
        const char* pg = std::getenv("HD_TEST_PG");
        if (pg == nullptr || *pg == '\0') {
            ADD_FAILURE() << "HD_TEST_PG is not set: the PostgreSQL test server is not running "
                             "(run the tests through scripts/test.sh)";
            trans_ = std::make_unique<platform::db::Transaction>();
            return;
        }
        schema_ = "hd_t_" + unique_suffix();
        {
            auto admin = open(std::string("ConnectString='") + pg + "'");
            EXPECT_EQ(admin->sqlcode, 0) << admin->sqlerrtext;
            if (admin->sqlcode == 0) keep_postgres_driver_loaded(pg);
            EXPECT_EQ(admin->execute_immediate("CREATE SCHEMA " + schema_), 0) << admin->sqlerrtext;
        }
        dbparm_ = std::string("ConnectString='") + pg + ";ConnSettings=SET search_path TO " + schema_ + "'";
        trans_ = open(dbparm_);
    }
    EXPECT_EQ(trans_->sqlcode, 0) << "connect to " << kind << ": " << trans_->sqlerrtext;
}

TestDatabase::~TestDatabase() {
    // The database is dropped next: what a test left pending goes with it.
    if (trans_ && trans_->dbhandle() != 0) (void)trans_->disconnect();
    trans_.reset();
    if (!file_.empty()) {
        std::error_code ec;
        for (const char* ext : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(file_ + ext, ec);
    }
    if (!schema_.empty()) {
        const char* pg = std::getenv("HD_TEST_PG");
        auto admin = open(std::string("ConnectString='") + pg + "'");
        EXPECT_EQ(admin->execute_immediate("DROP SCHEMA " + schema_ + " CASCADE"), 0) << admin->sqlerrtext;
    }
}

std::string TestDatabase::dbparm_with_lock_wait(int ms) const {
    const std::string wait = std::to_string(ms);
    std::string out = dbparm_.substr(0, dbparm_.size() - 1);  // without the closing quote
    if (kind_ == "sqlite") return out + ";Timeout=" + wait + "'";
    const size_t at = out.find("ConnSettings=");
    if (at == std::string::npos) return out + ";ConnSettings=SET lock_timeout TO " + wait + "'";
    // The settings are one item: braces keep their own semicolon.
    out.insert(at + 13, "{");
    return out + ";SET lock_timeout TO " + wait + "}'";
}

std::unique_ptr<platform::db::Transaction> TestDatabase::connect_another() const {
    return open(dbparm_);
}

void TestDatabase::exec(const std::string& sql) {
    ASSERT_EQ(trans_->execute_immediate(sql), 0) << sql << "\n" << trans_->sqlerrtext;
}

}  // namespace hdtest
