// Test web host for the browser tests: serves pages generated from the test
// definitions over a SQLite file and applies what the browser posts, as a
// page component would. Loopback only; prints "PORT <n>" once it listens.
//   harness <sqlite-file> [port]
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Transaction;
using platform::dw::DataStore;

// Hooks of a page script, defined after the generated fragment as the pages
// do; they log into window.dwLog and answer what the test asks for.
const char* kPageScript = R"(<script language=JavaScript>
window.dwLog = [];
function dwClient_ItemChanged(alRow, asColumn, asData) { dwLog.push(['ItemChanged', alRow, asColumn, asData]); }
function dwClient_ItemError(alRow, asColumn, asData) {
  dwLog.push(['ItemError', alRow, asColumn, asData]);
  return window.itemErrorAnswer === undefined ? 1 : window.itemErrorAnswer;
}
function dwClient_ButtonClicked(alRow, asObjName) { dwLog.push(['ButtonClicked', alRow, asObjName]); }
function dwClient_Clicked(alRow, asObjName) { dwLog.push(['Clicked', alRow, asObjName]); return false; }
function dwClient_UpdateStart() { dwLog.push(['UpdateStart']); }
function dwClient_OnSubmit() { dwLog.push(['OnSubmit']); return window.stopSubmit ? 1 : 0; }
</script>)";

// Set-up that must work for any test to mean something: stops the harness
// with what failed.
void need(bool ok, const char* what, const std::string& why = "") {
    // Prints what failed and why, then ends the process with 1. The browser tests then see no PORT
    // line.
    if (ok) return;
    std::fprintf(stderr, "harness: %s failed %s\n", what, why.c_str());
    std::exit(1);
}

// Runs on every start with CREATE TABLE, so the file must not already hold these tables or need
// stops the harness.
void seed(Transaction& t) {
    need(t.execute_immediate(
             "CREATE TABLE html_calls (call_no INTEGER PRIMARY KEY, contact_name VARCHAR(40), "
             "problem VARCHAR(400), date_logged TIMESTAMP, hours INTEGER, closed INTEGER, priority INTEGER, "
             "call_type INTEGER, secret VARCHAR(20), amount NUMERIC(12,2), status_no INTEGER)") == 0,
         "CREATE TABLE html_calls", t.sqlerrtext);
    need(t.execute_immediate("CREATE TABLE html_types (code INTEGER PRIMARY KEY, description VARCHAR(40))") == 0,
         "CREATE TABLE html_types", t.sqlerrtext);
    // Drop-down codes 1 to 3, described "Type 1" to "Type 3"; the form's call_type child reads
    // them.
    for (int i = 1; i <= 3; ++i) {
        const Param p[] = {Param(Value(i)), Param(Value("Type " + std::to_string(i)))};
        need(t.execute("INSERT INTO html_types (code, description) VALUES (?, ?)", p) == 0, "INSERT", t.sqlerrtext);
    }
    for (int i = 1; i <= 45; ++i) {
        // closed alternates: call 3 gets 1 and call 4 gets 0. All other columns are the same in
        // every row; amount is 1234 and status_no is 4.
        const Param p[] = {Param(Value(i)), Param(Value("Contact " + std::to_string(i))), Param(Value(i % 2))};
        need(t.execute("INSERT INTO html_calls (call_no, contact_name, problem, date_logged, hours, closed, "
                       "priority, call_type, secret, amount, status_no) VALUES (?, ?, 'Printer', "
                       "'2006-08-23 14:05:00', 3, ?, 1, 1, 'pw', 1234, 4)",
                       p) == 0,
             "INSERT", t.sqlerrtext);
    }
}

// The result and error divs let a test read the action's return code and message without parsing
// the generated fragment. The error is escaped before it is placed in the page.
std::string page(const std::string& title, int rc, DataStore& ds) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body><div id=\"result\">" + std::to_string(rc) + "</div><div id=\"error\">" +
           platform::dw::html_escape(ds.html_action_error()) + "</div>\n" + ds.generate_html() +
           kPageScript + "</body></html>";
}

// Tab-separated rows in call_no order, one line each. amount and status_no are not selected, so a
// test sees only the nine columns below.
std::string dump(Transaction& t) {
    std::string out;
    // One entry per selected column, in the order of the SELECT.
    const platform::db::Want wants[] = {platform::db::Want::Number, platform::db::Want::String,
                                        platform::db::Want::String, platform::db::Want::DateTime,
                                        platform::db::Want::Number, platform::db::Want::Number,
                                        platform::db::Want::Number, platform::db::Want::Number,
                                        platform::db::Want::String};
    const auto add_row = [&](const std::vector<Value>& row) {
        for (size_t i = 0; i < row.size(); ++i) out += (i ? "\t" : "") + row[i].to_text();
        out += "\n";
        return true;
    };
    const long rc = t.query(
        "SELECT call_no, contact_name, problem, date_logged, hours, closed, priority, "
        "call_type, secret FROM html_calls ORDER BY call_no",
        {}, wants, add_row);
    // A failed query gives a single error line instead of a partial dump.
    return rc < 0 ? "error: " + t.sqlerrtext + "\n" : out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: harness <sqlite-file> [port]\n");
        return 2;
    }
    const std::string file = argv[1];
    // Defaults the secret file to the database's name plus ".key" only when the environment gives
    // none.
    if (!std::getenv("HD_SECRET_FILE")) ::setenv("HD_SECRET_FILE", (file + ".key").c_str(), 1);
    Transaction trans;
    trans.dbparm = "ConnectString='DRIVER=SQLite3;Database=" + file + "'";
    if (trans.connect() != 0) {
        std::fprintf(stderr, "connect: %s\n", trans.sqlerrtext.c_str());
        return 1;
    }
    seed(trans);

    httplib::Server server;
    // One request at a time: the pages share one transaction, as a runtime
    // instance does.
    server.new_task_queue = [] { return new httplib::ThreadPool(1); };
    // Each request builds a new DataStore and retrieves the call again, so nothing carries over
    // between requests but the database.
    auto form = [&](const httplib::Request& req, httplib::Response& res) {
        DataStore ds;
        need(ds.set_dataobject("t_html_form"), "t_html_form");
        need(ds.modify("DataWindow.HTMLGen.SelfLink='/form' "
                       "DataWindow.HTMLGen.SelfLinkArgs=\"call_no='string(call_no)'\"")
                 .empty(),
             "the form's self link");
        // A test may give the hours another validation rule.
        if (req.has_param("rule"))
            need(ds.modify("hours.validation='" + req.get_param_value("rule") + "'").empty(), "the rule");
        need(ds.set_trans_object(&trans) == 1, "the form's transaction");
        platform::dw::DataStore* types = ds.get_child("call_type");
        need(types && types->set_trans_object(&trans) == 1 && types->retrieve() >= 0, "the call types");
        // With no call_no parameter the form shows call 1.
        const long call_no = req.has_param("call_no") ? std::atol(req.get_param_value("call_no").c_str()) : 1;
        const Param arg{Value(call_no)};
        need(ds.retrieve(std::span<const Param>(&arg, 1)) >= 0, "the call", trans.sqlerrtext);
        const std::string action = req.get_param_value("dwClient_action");
        // Applies the posted action and context to the freshly retrieved row.
        int rc = ds.set_html_action(action, req.get_param_value("dwClient_context"));
        // The pages save after a delete themselves.
        if (rc == 1 && (action == "DeleteRow" || action == "deleterow")) rc = ds.update();
        res.set_content(page("Call", rc, ds), "text/html; charset=utf-8");
    };
    // The grid retrieves every call, with no argument, and applies the posted action like the
    // form.
    auto grid = [&](const httplib::Request& req, httplib::Response& res) {
        DataStore ds;
        need(ds.set_dataobject("t_html_grid"), "t_html_grid");
        need(ds.modify("DataWindow.HTMLGen.SelfLink='/grid'").empty(), "the grid's self link");
        need(ds.set_trans_object(&trans) == 1 && ds.retrieve() >= 0, "the grid's rows", trans.sqlerrtext);
        const int rc = ds.set_html_action(req.get_param_value("dwClient_action"),
                                          req.get_param_value("dwClient_context"));
        res.set_content(page("Calls", rc, ds), "text/html; charset=utf-8");
    };
    // GET and POST share one handler: a first visit and a posted action both end in the same page.
    server.Get("/form", form);
    server.Post("/form", form);
    server.Get("/grid", grid);
    server.Post("/grid", grid);
    // The runtime the fragments name, as the web host serves it.
    const std::string runtime(platform::dw::client_runtime_address());
    server.Get(runtime, [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(platform::dw::client_runtime_text()), "text/javascript; charset=utf-8");
    });
    // Lets a test read what a post actually wrote.
    server.Get("/db", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(dump(trans), "text/plain; charset=utf-8");
    });
    // Answers before stopping; listen_after_bind then returns and main disconnects.
    server.Get("/quit", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("bye", "text/plain");
        server.stop();
    });
    // A port of 0, or none given, binds any free loopback port. A given port that cannot be bound
    // gives -1.
    const int port = argc > 2 ? std::atoi(argv[2]) : 0;
    const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                               : server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    // Flushed at once, because a test reading a pipe would otherwise wait on buffered output.
    std::printf("PORT %d\n", bound);
    std::fflush(stdout);
    // Blocks until /quit stops the server.
    server.listen_after_bind();
    // The harness's database is thrown away after the run.
    (void)trans.disconnect();
    return 0;
}
