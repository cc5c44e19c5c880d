// Building blocks of the page table (bench/page_statements.h): the
// statements every page request starts and ends with, and definitions
// named rather than copied, so that a changed definition changes its case.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/page_statements.h"
#include "platform/dw/definition/registry.h"

namespace hdbench {

inline platform::Value num(long n) { return platform::Value(static_cast<double>(n)); }

inline const platform::Value kNone("(None)");

// Builds a case's statements; a missing definition empties the list, which
// the bench and the test report.
class Steps {
public:
    Steps& sql(std::string text, std::vector<platform::db::Param> params = {}) {
        steps_.push_back({std::move(text), std::move(params)});
        return *this;
    }
    // A definition's SELECT with its arguments in declared order; a missing
    // definition or one with other arguments spoils the case.
    Steps& def(const char* name, std::vector<platform::Value> values = {}) {
        const platform::dw::Definition* d = platform::dw::find_definition(name);
        if (!d || d->select.empty() || d->arguments.size() != values.size()) {
            ok_ = false;
            return *this;
        }
        Step step{d->select, {}};
        for (size_t i = 0; i < values.size(); ++i) step.params.emplace_back(d->arguments[i].name, std::move(values[i]));
        steps_.push_back(std::move(step));
        return *this;
    }
    // The check-in of a page request: the session statement
    // (config/session_statement.cpp), which also reads the user's type and
    // rights and hands the connection the list versions; run_steps runs it
    // as the page does.
    Steps& checkin(long user, long conn, const std::string& session) {
        checked_user_ = user;
        return sql("EXECUTE HD_SESSION_CHECK(" + std::to_string(conn) + ")",
                   {{"session", platform::Value(session)}, {"user", num(user)}});
    }
    Steps& tech_checkin(const Ids& ids) { return checkin(ids.tech_user, ids.tech_conn, ids.tech_session); }
    Steps& cust_checkin(const Ids& ids) { return checkin(ids.cust_user, ids.cust_conn, ids.cust_session); }
    // The checked-in user's type and rights came with the check-in.
    Steps& user_type(long user) {
        if (user == checked_user_) return *this;
        return sql("SELECT USERS.USER_TYPE FROM USERS WHERE USERS.USER_ID = :al_user_id", {{"al_user_id", num(user)}});
    }
    Steps& rights(long user) {
        if (user == checked_user_) return *this;
        return sql(
            "SELECT PROFILES.ACCESS_RIGHTS FROM USERS, PROFILES WHERE ( USERS.PROFILE_NO = "
            "PROFILES.PROFILE_NO ) AND ( USERS.USER_ID = :al_user_id )",
            {{"al_user_id", num(user)}});
    }
    Steps& title() { return sql("SELECT SYSPARAMS.WEB_TITLE FROM SYSPARAMS "); }
    std::vector<Step> done() { return ok_ ? std::move(steps_) : std::vector<Step>{}; }

private:
    std::vector<Step> steps_;
    bool ok_ = true;
    long checked_user_ = -1;
};

// The cases of each part of the system, appended in the table's order.
void add_further_call_pages(std::vector<PageCase>& cases);
void add_home_pages(std::vector<PageCase>& cases);
void add_customer_pages(std::vector<PageCase>& cases);
void add_frame_pages(std::vector<PageCase>& cases);
void add_product_pages(std::vector<PageCase>& cases);
void add_custom_field_pages(std::vector<PageCase>& cases);
void add_customer_product_pages(std::vector<PageCase>& cases);
void add_list_pages(std::vector<PageCase>& cases);

}  // namespace hdbench
