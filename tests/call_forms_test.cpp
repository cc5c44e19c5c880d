// The call forms and the call page's lookup lists on both databases, over the
// schema with its demo data: what each form reads, the time-zone shift of the
// technician form, whole long texts, saves by key, and the lists the page
// writes into its script.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "component_test_util.h"
#include "config/schema/schema.h"
#include "platform/dw/datastore.h"
#include "platform/dw/definition/registry.h"
#include "test_db.h"
#include "value_print.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Value;
using platform::db::Param;
using platform::db::Want;
using platform::dw::DataStore;

const char* const kForms[] = {"d_mnt_weblogged_call", "d_mnt_weblogged_call_ms", "d_mnt_weblogged_call_tech",
                              "d_mnt_weblogged_call_tech_ms"};

bool is_tech(const std::string& form) { return form.find("_tech") != std::string::npos; }

DateTime plus_seconds(const DateTime& dt, long seconds) {
    namespace ch = std::chrono;
    const ch::sys_days day{ch::year_month_day{ch::year{dt.date.year}, ch::month{unsigned(dt.date.month)},
                                              ch::day{unsigned(dt.date.day)}}};
    const auto t = day + ch::hours{dt.time.hour} + ch::minutes{dt.time.minute} +
                   ch::seconds{dt.time.second + seconds};
    const auto d = ch::floor<ch::days>(t);
    const ch::year_month_day ymd{d};
    const ch::hh_mm_ss hms{t - d};
    return DateTime{Date{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))},
                    {int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count()), 0}};
}

// Every definition of the call page's data parses.
TEST(CallFormDefinitions, EveryDefinitionParses) {
    const char* const names[] = {"d_mnt_weblogged_call",          "d_mnt_weblogged_call_ms",
                                 "d_mnt_weblogged_call_tech",     "d_mnt_weblogged_call_tech_ms",
                                 "d_mnt_mandatory_fields",        "d_get_all_sub_categories",
                                 "d_get_customer_serials",        "d_get_customer_current_contracts",
                                 "d_get_customer_contract_products", "d_get_customer_warning",
                                 "dddw_call_serial_nos",          "dddw_call_contracts"};
    for (const char* name : names) {
        std::string error;
        EXPECT_NE(platform::dw::find_definition(name, &error), nullptr) << name << ": " << error;
    }
}

// The SQL Server forms are variants of the forms' files: the same form,
// with the keys and codes the server reports as decimal.
TEST(CallFormDefinitions, ServerFormsDifferOnlyInTheirKeyTypes) {
    for (const char* base_name : {"d_mnt_weblogged_call", "d_mnt_weblogged_call_tech"}) {
        const platform::dw::Definition* base = platform::dw::find_definition(base_name);
        const platform::dw::Definition* ms = platform::dw::find_definition(std::string(base_name) + "_ms");
        ASSERT_TRUE(base && ms) << base_name;
        EXPECT_EQ(ms->name, std::string(base_name) + "_ms");
        platform::dw::Definition same = *ms;
        same.name = base->name;
        int decimal = 0;
        for (size_t i = 0; i < same.columns.size(); ++i) {
            if (same.columns[i].type == base->columns[i].type) continue;
            EXPECT_EQ(same.columns[i].type.type, platform::dw::ColumnType::Decimal) << same.columns[i].name;
            same.columns[i].type = base->columns[i].type;
            ++decimal;
        }
        EXPECT_EQ(decimal, is_tech(base_name) ? 15 : 0) << base_name;
        EXPECT_TRUE(same == *base) << base_name;
    }
}

// Every drop-down names a shared list that has the data column it stores and
// the display column it shows.
TEST(CallFormDefinitions, DropDownsNameListsWithTheirColumns) {
    for (const char* form : kForms) {
        const platform::dw::Definition* def = platform::dw::find_definition(form);
        ASSERT_NE(def, nullptr) << form;
        int dropdowns = 0;
        for (const platform::dw::ObjectDef& o : def->objects) {
            const auto style = o.props.find("edit.style");
            if (style == o.props.end() || style->second.value != "dddw") continue;
            ++dropdowns;
            SCOPED_TRACE(std::string(form) + "." + o.name);
            std::string error;
            const platform::dw::Definition* child = platform::dw::find_definition(o.props.at("dddw.name").value, &error);
            ASSERT_NE(child, nullptr) << error;
            EXPECT_GE(child->column_index(o.props.at("dddw.datacolumn").value), 0);
            const std::string& shown = o.props.at("dddw.displaycolumn").value;
            EXPECT_TRUE(child->column_index(shown) >= 0 || child->find_object(shown) != nullptr) << shown;
        }
        EXPECT_EQ(dropdowns, is_tech(form) ? 10 : 5) << form;
    }
}

class CallFormsTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        now_ = platform::now_local();
        ASSERT_TRUE(hdtest::demo_database(trans(), now_));
    }

    std::unique_ptr<DataStore> store(const std::string& name) {
        auto ds = std::make_unique<DataStore>();
        EXPECT_TRUE(ds->set_dataobject(name)) << name;
        EXPECT_EQ(ds->set_trans_object(&trans()), 1);
        return ds;
    }

    // Retrieves a call form: the technician forms take the offset in seconds.
    std::unique_ptr<DataStore> call_form(const std::string& form, long call_no, long offset = 0) {
        auto ds = store(form);
        std::vector<Param> args{Param(Value(call_no))};
        if (is_tech(form)) args.emplace_back(Value(offset));
        EXPECT_GE(ds->retrieve(args), 0) << form << ": " << trans().sqlerrtext;
        return ds;
    }

    // A column of a stored call (null when the call is missing), date-times
    // read as such on both databases.
    Value stored(const std::string& column, long call_no) {
        std::vector<Value> out;
        const bool dated = column.find("DATE") != std::string::npos;
        const Want want = dated ? Want::DateTime : Want::Auto;
        const long rc = trans().select_into("SELECT " + column + " FROM LOGGED_CALLS WHERE CALL_NO = ?",
                                            std::vector<Param>{Param(Value(call_no))}, out,
                                            std::span<const Want>(&want, 1));
        EXPECT_GE(rc, 0) << trans().sqlerrtext;
        return out.empty() ? Value() : out[0];
    }

    static Value item(DataStore& ds, const char* column, long row = 1) {
        return ds.get_item(row, column).value_or(Value("<no such item>"));
    }

    DateTime now_;
};

// Call 1 belongs to a customer who holds its product twice (two serial
// numbers): the form must still read one row.
TEST_P(CallFormsTest, EveryFormReadsOneCallWithItsDescriptions) {
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        auto ds = call_form(form, 1);
        ASSERT_EQ(ds->row_count(), 1);
        EXPECT_EQ(item(*ds, "call_no"), Value(1L));
        EXPECT_EQ(item(*ds, "cust_name"), Value("Northfield Engineering"));
        EXPECT_EQ(item(*ds, "product_description"), Value("ProBook 15 Laptop"));
        EXPECT_EQ(item(*ds, "call_status_description"), Value("Closed"));
        EXPECT_EQ(item(*ds, "call_category_description"), Value("Hardware"));
        EXPECT_EQ(item(*ds, "customer_status_description"), Value("Active"));
        EXPECT_EQ(item(*ds, "problem"), stored("PROBLEM", 1));
        EXPECT_EQ(item(*ds, "date_logged"), stored("DATE_LOGGED", 1));
        if (is_tech(form)) {
            EXPECT_EQ(item(*ds, "solution"), stored("SOLUTION", 1));
            EXPECT_EQ(item(*ds, "contract_description"), Value("Silver Support"));
            EXPECT_EQ(item(*ds, "call_priority_description"), Value("Normal"));
            EXPECT_EQ(item(*ds, "system_durationformat"), Value("hh:mm:ss"));
            EXPECT_EQ(item(*ds, "serial_no"), Value("PB-2001"));
        } else {
            EXPECT_EQ(item(*ds, "time_logged"), stored("DATE_LOGGED", 1));
            EXPECT_EQ(item(*ds, "record_call_activity"), Value(0L));
        }
    }
}

TEST_P(CallFormsTest, MissingCallGivesNoRow) {
    for (const char* form : kForms) {
        auto ds = call_form(form, 999);
        EXPECT_EQ(ds->row_count(), 0) << form;
    }
}

// Call 30 is open with a due date; call 29 is open without one.
TEST_P(CallFormsTest, DueDateTickBoxFollowsTheStoredDueDate) {
    struct Case {
        long call_no;
        long ticked;
    } cases[] = {{30, 1}, {29, 0}};
    for (const Case& c : cases) {
        auto ds = call_form("d_mnt_weblogged_call_tech", c.call_no);
        ASSERT_EQ(ds->row_count(), 1);
        EXPECT_EQ(item(*ds, "cbx_due_date"), Value(c.ticked)) << c.call_no;
        EXPECT_EQ(item(*ds, "due_date").is_null(), c.ticked == 0) << c.call_no;
    }
}

// The technician form shows the stored date-times minus the offset; the
// customer form shows them as stored.
TEST_P(CallFormsTest, TechnicianFormShiftsDatesByTheOffset) {
    const long offsets[] = {0, 3600, -7200};
    for (long offset : offsets) {
        SCOPED_TRACE(offset);
        auto open = call_form("d_mnt_weblogged_call_tech", 30, offset);
        ASSERT_EQ(open->row_count(), 1);
        EXPECT_EQ(item(*open, "date_logged"), Value(plus_seconds(stored("DATE_LOGGED", 30).datetime(), -offset)));
        EXPECT_EQ(item(*open, "due_date"), Value(plus_seconds(stored("DUE_DATE", 30).datetime(), -offset)));
        EXPECT_TRUE(item(*open, "date_closed").is_null());

        auto closed = call_form("d_mnt_weblogged_call_tech", 12, offset);
        ASSERT_EQ(closed->row_count(), 1);
        EXPECT_EQ(item(*closed, "date_closed"), Value(plus_seconds(stored("DATE_CLOSED", 12).datetime(), -offset)));
    }
    auto customer = call_form("d_mnt_weblogged_call", 12);
    EXPECT_EQ(item(*customer, "date_closed"), stored("DATE_CLOSED", 12));
    EXPECT_EQ(item(*customer, "time_closed"), stored("DATE_CLOSED", 12));
}

// Long texts are read and saved whole, far beyond any former fixed width.
TEST_P(CallFormsTest, LongProblemAndSolutionAreSavedAndReadWhole) {
    std::string problem;
    while (problem.size() < 100000) problem += "Line " + std::to_string(problem.size()) + " \xC3\xA9 ";
    problem.resize(100000);
    const std::string solution = std::string(40000, 's') + "end";
    struct Case {
        const char* form;
        bool with_solution;
    } cases[] = {{"d_mnt_weblogged_call", false}, {"d_mnt_weblogged_call_tech", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        auto ds = call_form(c.form, 30, 3600);
        ASSERT_EQ(ds->row_count(), 1);
        ASSERT_EQ(ds->set_item(1, "problem", Value(problem)), 1);
        if (c.with_solution) {
            ASSERT_EQ(ds->set_item(1, "solution", Value(solution)), 1);
        }
        ASSERT_EQ(ds->update(), 1) << trans().sqlerrtext;
        EXPECT_EQ(stored("PROBLEM", 30), Value(problem));
        if (c.with_solution) {
            EXPECT_EQ(stored("SOLUTION", 30), Value(solution));
        }

        auto again = call_form(c.form, 30, 3600);
        ASSERT_EQ(again->row_count(), 1);
        EXPECT_EQ(item(*again, "problem"), Value(problem));
        if (c.with_solution) {
            EXPECT_EQ(item(*again, "solution"), Value(solution));
        }
        ASSERT_EQ(trans().execute("UPDATE LOGGED_CALLS SET PROBLEM = 'short', SOLUTION = NULL WHERE CALL_NO = 30"), 0)
            << trans().sqlerrtext;
    }
}

// A save with the offset in force writes only what changed: the shifted
// dates stay as stored, and the UPDATE finds the row by key although the
// shown dates differ from the stored ones.
TEST_P(CallFormsTest, UnchangedShiftedDatesStayAsStored) {
    struct Case {
        long call_no;
        long offset;
    } cases[] = {{30, 3600}, {12, -5400}, {30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call_no);
        const Value logged = stored("DATE_LOGGED", c.call_no), due = stored("DUE_DATE", c.call_no),
                    closed = stored("DATE_CLOSED", c.call_no);
        auto ds = call_form("d_mnt_weblogged_call_tech", c.call_no, c.offset);
        ASSERT_EQ(ds->row_count(), 1);
        ASSERT_EQ(ds->set_item(1, "contact_name", Value("Changed Contact")), 1);
        ASSERT_EQ(ds->update(), 1) << trans().sqlerrtext;
        EXPECT_EQ(stored("CONTACT_NAME", c.call_no), Value("Changed Contact"));
        EXPECT_EQ(stored("DATE_LOGGED", c.call_no), logged);
        EXPECT_EQ(stored("DUE_DATE", c.call_no), due);
        EXPECT_EQ(stored("DATE_CLOSED", c.call_no), closed);
    }
}

// A shifted date that changed reaches the table: the service class has put
// the offset back into it, and the shown (shifted) original must not be
// needed to find the row.
TEST_P(CallFormsTest, ChangedShiftedDateIsWrittenByKey) {
    const DateTime moved{Date{2031, 5, 6}, {7, 8, 9, 0}};
    const long offsets[] = {3600, 0};
    for (long offset : offsets) {
        SCOPED_TRACE(offset);
        auto ds = call_form("d_mnt_weblogged_call_tech", 30, offset);
        ASSERT_EQ(ds->row_count(), 1);
        ASSERT_EQ(ds->set_item(1, "due_date", Value(moved)), 1);
        ASSERT_EQ(ds->update(), 1) << trans().sqlerrtext;
        EXPECT_EQ(stored("DUE_DATE", 30), Value(moved));
        ASSERT_EQ(trans().execute("UPDATE LOGGED_CALLS SET DUE_DATE = NULL WHERE CALL_NO = 30"), 0);
        ASSERT_EQ(trans().execute("UPDATE LOGGED_CALLS SET DUE_DATE = ? WHERE CALL_NO = 30",
                                  std::vector<Param>{Param(Value(plus_seconds(moved, 86400)))}),
                  0);
    }
}

// Saves find the row by key alone: a change someone else made meanwhile to
// another column survives, the same column takes the last save, and a row
// removed meanwhile makes the save fail without writing anything.
TEST_P(CallFormsTest, ConcurrentChangesFollowTheKeyOnlyWhereMode) {
    struct Case {
        const char* other_sql;
        int result;
        const char* contact_after;  // nullptr: as it was
        const char* problem_after;  // nullptr: no row
    } cases[] = {
        {"UPDATE LOGGED_CALLS SET CONTACT_NAME = 'Other User' WHERE CALL_NO = 30", 1, "Other User", "Mine"},
        {"UPDATE LOGGED_CALLS SET PROBLEM = 'Theirs' WHERE CALL_NO = 30", 1, nullptr, "Mine"},
        {"DELETE FROM LOGGED_CALLS WHERE CALL_NO = 30", -1, nullptr, nullptr},
    };
    const Value original_contact = stored("CONTACT_NAME", 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other_sql);
        ASSERT_EQ(trans().execute("UPDATE LOGGED_CALLS SET CONTACT_NAME = ?, PROBLEM = 'start' WHERE CALL_NO = 30",
                                  std::vector<Param>{Param(original_contact)}),
                  0);
        auto ds = call_form("d_mnt_weblogged_call_tech", 30, 3600);
        ASSERT_EQ(ds->row_count(), 1);
        auto other = db().connect_another();
        ASSERT_GE(other->execute(c.other_sql), 0) << other->sqlerrtext;
        other.reset();
        ASSERT_EQ(ds->set_item(1, "problem", Value("Mine")), 1);
        EXPECT_EQ(ds->update(), c.result);
        if (c.problem_after == nullptr) {
            EXPECT_TRUE(stored("CALL_NO", 30).is_null());
            continue;
        }
        EXPECT_EQ(stored("PROBLEM", 30), Value(c.problem_after));
        EXPECT_EQ(stored("CONTACT_NAME", 30), c.contact_after ? Value(c.contact_after) : original_contact);
    }
}

// A technician's new call starts on the placeholders; the customer key -1
// is refused by the database, so such a call is never stored.
TEST_P(CallFormsTest, NewCallStartsOnPlaceholdersAndNeedsARealCustomer) {
    auto tech = store("d_mnt_weblogged_call_tech");
    ASSERT_EQ(tech->insert_row(0), 1);
    EXPECT_EQ(item(*tech, "cust_no"), Value(-1L));
    EXPECT_EQ(item(*tech, "assigned_to"), Value(-1L));
    EXPECT_EQ(item(*tech, "web_call"), Value(1L));
    EXPECT_EQ(item(*tech, "cbx_due_date"), Value(0L));
    ASSERT_EQ(tech->set_item(1, "call_no", Value(501L)), 1);
    ASSERT_EQ(tech->set_item(1, "problem", Value("Printer on fire")), 1);
    EXPECT_EQ(tech->update(), -1);
    EXPECT_TRUE(stored("CALL_NO", 501).is_null());

    ASSERT_EQ(tech->set_item(1, "cust_no", Value(3L)), 1);
    ASSERT_EQ(tech->update(), 1) << trans().sqlerrtext;
    EXPECT_EQ(stored("CUST_NO", 501), Value(3L));
    EXPECT_EQ(stored("ASSIGNED_TO", 501), Value(-1L));
    EXPECT_EQ(stored("WEB_CALL", 501), Value(1L));
    EXPECT_EQ(stored("PROBLEM", 501), Value("Printer on fire"));

    auto customer = store("d_mnt_weblogged_call");
    ASSERT_EQ(customer->insert_row(0), 1);
    EXPECT_EQ(item(*customer, "date_logged").kind(), platform::Kind::DateTime);
    EXPECT_TRUE(item(*customer, "cust_no").is_null());
    EXPECT_EQ(item(*customer, "web_call"), Value(1L));
}

// The form renders with its stopwatch picture and long-text areas; the
// customer of a stored call cannot be changed, that of a new call must be
// chosen.
TEST_P(CallFormsTest, TechnicianFormRendersCustomerChoiceForNewCallsOnly) {
    auto ds = call_form("d_mnt_weblogged_call_tech", 30, 0);
    const std::string html = ds->generate_html();
    EXPECT_NE(html.find("Clock16.gif"), std::string::npos);
    EXPECT_NE(html.find("<textarea"), std::string::npos);
    EXPECT_EQ(html.find("name=\"cust_name_0\""), std::string::npos);
    EXPECT_NE(html.find("Number:"), std::string::npos);

    auto fresh = store("d_mnt_weblogged_call_tech");
    ASSERT_EQ(fresh->insert_row(0), 1);
    const std::string blank = fresh->generate_html();
    EXPECT_NE(blank.find("name=\"cust_name_0\""), std::string::npos);
    EXPECT_EQ(blank.find("Number:"), std::string::npos);
}

// Renders each row of a lookup list as "a|b|c" over the named columns.
std::vector<std::string> rows_of(DataStore& ds, const std::vector<std::string>& columns) {
    std::vector<std::string> out;
    for (long r = 1; r <= ds.row_count(); ++r) {
        std::string line;
        for (const std::string& c : columns) {
            if (!line.empty()) line += "|";
            const Value v = ds.get_item(r, c).value_or(Value("?"));
            line += v.is_null() ? "<null>" : v.to_text();
        }
        out.push_back(line);
    }
    return out;
}

// The script's lists and the form's serial-number and contract drop-downs
// hold one customer's rows: for each, the customer (and product) asked for.
TEST_P(CallFormsTest, LookupListsHoldWhatTheDemoDataHolds) {
    const Value today(platform::today_local()), none("(None)");
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::vector<std::string> columns;
        std::vector<std::string> rows;
    } cases[] = {
        {"d_get_all_sub_categories", {}, {"call_category", "description", "sub_category_id", "sub_category_description"},
         {"1|Hardware|1|Printer", "1|Hardware|2|Laptop", "1|Hardware|3|Server", "2|Software|4|Installation",
          "2|Software|5|Licence", "2|Software|6|Bug", "3|Network|7|Wi-Fi", "3|Network|8|VPN", "4|Accounts|9|Invoice"}},
        // Holdings without a serial number are left out.
        {"d_get_customer_serials", {Value(2)}, {"cust_no", "product_no", "serial_no"}, {"2|2|PB-2001", "2|2|PB-2002"}},
        {"d_get_customer_serials", {Value(3)}, {"cust_no", "product_no", "serial_no"}, {"3|1|LJ4-3001", "3|4|RT-3001"}},
        {"d_get_customer_serials", {Value(4)}, {"serial_no"}, {}},
        // The bakery's expired contract 4 is left out; every call counts, open or closed.
        {"d_get_customer_current_contracts", {Value(1), today},
         {"cust_no", "contract_no", "customer_contract_no", "description", "allowance_type", "allowance_value",
          "contract_allowance", "total_calls_used", "total_duration_used"},
         {"1|1|1|Gold Support|C|20|1|10|16200"}},
        {"d_get_customer_current_contracts", {Value(2), today}, {"customer_contract_no", "total_calls_used"},
         {"2|10"}},
        {"d_get_customer_current_contracts", {Value(4), today}, {"customer_contract_no"}, {}},
        // The kinds the bakery holds, the ended one too.
        {"d_get_customer_contract_products", {Value(1)}, {"contract_no", "product_no"},
         {"1|1", "1|2", "1|3", "1|4", "2|1", "2|3"}},
        {"d_get_customer_contract_products", {Value(3)}, {"contract_no", "product_no"}, {"3|3"}},
        {"d_get_customer_contract_products", {Value(4)}, {"contract_no"}, {}},
        // Only a customer who asked for the warning.
        {"d_get_customer_warning", {Value(1), today}, {"cust_no", "total_contracts", "current_contracts"}, {"1|2|1"}},
        {"d_get_customer_warning", {Value(3), today}, {"cust_no"}, {}},
        // The form's drop-downs: the placeholder comes with the customer's rows.
        {"dddw_call_serial_nos", {Value(2), Value(2), none}, {"drop_down_serial_no"}, {"-1", "PB-2001", "PB-2002"}},
        {"dddw_call_serial_nos", {Value(2), Value(4), none}, {"drop_down_serial_no"}, {"-1"}},
        {"dddw_call_serial_nos", {Value(2), Value(1), none}, {"drop_down_serial_no"}, {}},
        {"dddw_call_serial_nos", {Value(-1), Value(-1), none}, {"drop_down_serial_no"}, {}},
        {"dddw_call_contracts", {Value(1), none}, {"customer_contract_no", "description"},
         {"<null>|(None)", "1|Gold Support", "4|Silver Support"}},
        {"dddw_call_contracts", {Value(4), none}, {"customer_contract_no"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.args.empty() ? "" : c.args[0].to_text()));
        auto ds = store(c.name);
        std::vector<Param> args(c.args.begin(), c.args.end());
        ASSERT_GE(ds->retrieve(args), 0) << trans().sqlerrtext;
        EXPECT_EQ(rows_of(*ds, c.columns), c.rows);
    }
}

// A customer's serial numbers reach the page by the thousand at most.
TEST_P(CallFormsTest, ACustomersSerialNumbersAreBounded) {
    ASSERT_EQ(trans().begin(), 0);
    for (int i = 0; i < 1005; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "S%05d", i);
        ASSERT_EQ(trans().execute("INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO, SERIAL_NO) VALUES (3, 2, ?)",
                                  std::vector<Param>{Param(Value(serial))}),
                  0)
            << trans().sqlerrtext;
    }
    ASSERT_EQ(trans().commit(), 0);
    auto serials = store("d_get_customer_serials");
    ASSERT_EQ(serials->retrieve(std::vector<Param>{Param(Value(3))}), 1000) << trans().sqlerrtext;
    // By product, then number: the first product's holding comes first.
    EXPECT_EQ(rows_of(*serials, {"product_no", "serial_no"}).front(), "1|LJ4-3001");
    EXPECT_EQ(rows_of(*serials, {"product_no", "serial_no"}).back(), "2|S00998");
    auto list = store("dddw_call_serial_nos");
    ASSERT_EQ(list->retrieve(std::vector<Param>{Param(Value(3)), Param(Value(2)), Param(Value("(None)"))}), 1001);
    EXPECT_EQ(rows_of(*list, {"drop_down_serial_no"}).back(), "S00999");
}

// A contract is current from its first day to its last, both included.
TEST_P(CallFormsTest, ContractsAreCurrentOnTheirFirstAndLastDay) {
    ASSERT_EQ(trans().execute("UPDATE CUSTOMER_CONTRACTS SET DATE_FROM = ?, DATE_TO = ? WHERE CUSTOMER_CONTRACT_NO = 4",
                              std::vector<Param>{Param(Value(DateTime{Date{2030, 3, 1}, {}})),
                                                 Param(Value(DateTime{Date{2030, 3, 31}, {}}))}),
              0)
        << trans().sqlerrtext;
    struct Case {
        Date day;
        bool current;
    } cases[] = {{{2030, 2, 28}, false}, {{2030, 3, 1}, true}, {{2030, 3, 31}, true}, {{2030, 4, 1}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day.day);
        const std::vector<Param> args{Param(Value(1)), Param(Value(c.day))};
        auto contracts = store("d_get_customer_current_contracts");
        ASSERT_GE(contracts->retrieve(args), 0) << trans().sqlerrtext;
        EXPECT_EQ(rows_of(*contracts, {"customer_contract_no"}),
                  c.current ? std::vector<std::string>{"4"} : std::vector<std::string>{});
        auto warned = store("d_get_customer_warning");
        ASSERT_GE(warned->retrieve(args), 0) << trans().sqlerrtext;
        EXPECT_EQ(rows_of(*warned, {"cust_no", "current_contracts"}),
                  (std::vector<std::string>{c.current ? "1|1" : "1|0"}));
    }
}

// One row from the single SYSPARAMS row; each setting column's tag names its
// position in MANDATORY, so reading the seeded text through the tags gives
// problem and description always, solution on closing.
TEST_P(CallFormsTest, MandatoryFieldsGiveOneRowAndTagEveryPosition) {
    auto ds = store("d_mnt_mandatory_fields");
    ASSERT_EQ(ds->retrieve(), 1) << trans().sqlerrtext;
    const std::string mandatory = item(*ds, "mandatory").to_text();
    ASSERT_EQ(mandatory, "00000210020000");
    struct Case {
        const char* column;
        int position;
        char setting;
    } cases[] = {{"contact_name", 1, '0'},  {"call_type", 2, '0'},      {"product", 3, '0'},
                 {"assigned_to", 4, '0'},   {"category", 5, '0'},       {"problem", 6, '2'},
                 {"solution", 7, '1'},      {"call_duration", 8, '0'},  {"call_status", 9, '0'},
                 {"call_description", 10, '2'}, {"total_duration", 11, '0'}, {"sub_category", 12, '0'},
                 {"serial_no", 13, '0'},    {"call_priority", 14, '0'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(ds->describe(std::string(c.column) + ".tag"), "col=" + std::to_string(c.position));
        EXPECT_EQ(ds->describe(std::string(c.column) + ".visible"), "1");
        EXPECT_EQ(mandatory[c.position - 1], c.setting);
        EXPECT_EQ(item(*ds, c.column), Value(0L));
    }
}

HD_INSTANTIATE_DB_TEST(CallFormsTest);

}  // namespace
