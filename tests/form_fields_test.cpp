// The product's forms as a refused value meets them: every field a page
// posts has a label the form draws, every width is one the table holds,
// and a list that shows a cut text reads only what it shows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "component_test_util.h"
#include "config/language.h"
#include "config/schema/schema.h"
#include "platform/dw/datastore.h"
#include "platform/dw/definition/registry.h"
#include "platform/text.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::dw::ColumnType;
using platform::dw::DataStore;
using platform::dw::Definition;
using platform::dw::ObjectDef;
using platform::dw::ObjectKind;

// The inputs of a form: column controls of the detail band with a tab stop.
std::vector<std::string> inputs(DataStore& ds) {
    std::vector<std::string> out;
    for (const ObjectDef& o : std::as_const(ds).definition()->objects)
        if (o.kind == ObjectKind::Column && platform::text::iequals(o.band, "detail") &&
            platform::parse_number(ds.property_value(o, "tabsequence", 0)).value_or(0) > 0)
            out.push_back(o.name);
    return out;
}

// What the pages put into a row before it is shown: the custom fields'
// labels ("Field n", the second "Employees"), the change-password form's
// state of a user who may change his password.
void given_labels(DataStore& ds, long row) {
    for (int n = 1; n <= 20; ++n) {
        const std::string label = n == 2 ? "Employees" : "Field " + std::to_string(n);
        (void)ds.set_item(row, "label_" + std::to_string(n), Value(label));
    }
    (void)ds.set_item(row, "change_password", Value(1));
}

// Every input of every form is named by a label the form draws.
TEST(FormFields, EveryInputHasALabel) {
    config::register_language_functions();
    // Radio buttons whose choices are their own words.
    const std::set<std::pair<std::string, std::string>> unlabelled = {{"d_search_calls_criteria", "range_option"}};
    int checked = 0;
    for (const std::string& name : platform::dw::registered_definition_names()) {
        DataStore ds;
        ASSERT_TRUE(ds.set_dataobject(name)) << name;
        const long row = ds.insert_row(0);
        ASSERT_GT(row, 0) << name;
        given_labels(ds, row);
        for (const std::string& control : inputs(ds)) {
            if (unlabelled.count({platform::text::lower(name), control})) continue;
            EXPECT_NE(ds.html_label(control, row), "") << name << "." << control;
            ++checked;
        }
    }
    EXPECT_GT(checked, 150);
}

// Fields whose label is not their own "<column>_t" text.
TEST(FormFields, LabelsBesideTheFields) {
    const struct {
        const char* form;
        const char* control;
        const char* label;
    } cases[] = {
        {"d_mnt_customer_detail_web", "address_1", "Address"},
        {"d_mnt_customer_detail_web", "address_3", "Address"},
        {"d_mnt_customer_detail_web", "group_description", "Group"},
        {"d_mnt_customer_detail_web", "cust_ref", "Reference"},
        {"d_mnt_customer_detail_web", "out_of_use", "Out Of Use"},
        {"d_mnt_customer_contacts_web", "include_in_mail_shots", "Include in Mail Shots"},
        {"d_mnt_customer_notes", "notes", "Notes"},
        {"d_mnt_product_detail_web", "description", "Description"},
        {"d_mnt_customer_products_web", "products_description", "Description"},
        {"d_mnt_weblogged_call_tech", "cust_name", "Customer"},
        {"d_mnt_weblogged_call_tech", "user_name", "Assigned To"},
        {"d_mnt_weblogged_call_tech", "cc_mins", "Call Duration"},
        {"d_mnt_weblogged_call_tech", "cc_total_secs", "Total Duration"},
        {"d_mnt_weblogged_call_tech", "out_of_hours", "Out Of Hours"},
        {"d_mnt_weblogged_call_tech", "due_date", "Due Date"},
        {"d_mnt_webadditional_call_tech", "cc_secs", "Call Duration"},
        {"d_mnt_call_activity", "c_duration_mm", "Duration"},
        {"d_mnt_call_activity", "activity_comment", "Comments"},
        {"d_mnt_user_password", "new_password", "New password"},
        {"d_mnt_web_custom_fields", "num_value_2", "Employees"},
        {"d_mnt_web_custom_fields", "dddw_value_2", "Employees"},
    };
    for (const auto& c : cases) {
        DataStore ds;
        ASSERT_TRUE(ds.set_dataobject(c.form)) << c.form;
        const long row = ds.insert_row(0);
        given_labels(ds, row);
        EXPECT_EQ(ds.html_label(c.control, row), c.label) << c.form << "." << c.control;
    }
}

// A form's width is never more than its table's: what the form accepts,
// the database stores whole.
TEST(FormFields, WidthsAreTheTables) {
    int checked = 0;
    for (const std::string& name : platform::dw::registered_definition_names()) {
        const Definition* def = platform::dw::find_definition(name);
        ASSERT_NE(def, nullptr) << name;
        if (def->update.table.empty()) continue;
        for (const platform::dw::ColumnDef& c : def->columns) {
            if (!c.updatable || c.type.type != ColumnType::Char) continue;
            const size_t dot = c.dbname.find('.');
            const std::string table = dot == std::string::npos ? def->update.table : c.dbname.substr(0, dot);
            const std::string column = dot == std::string::npos ? c.dbname : c.dbname.substr(dot + 1);
            const config::TableDef* t = config::find_table(table);
            ASSERT_NE(t, nullptr) << name << "." << c.name << ": " << table;
            const config::ColumnDef* stored = nullptr;
            for (const config::ColumnDef& s : t->columns)
                if (platform::text::iequals(s.name, column.empty() ? c.name : column)) stored = &s;
            ASSERT_NE(stored, nullptr) << name << "." << c.name;
            // A `string` column takes the bound of long texts: too much for a table column with a width.
            if (stored->type == config::ColumnType::Text)
                EXPECT_TRUE(c.type.length > 0 && c.type.length <= stored->width)
                    << name << "." << c.name << " char(" << c.type.length << "), the table's " << stored->width;
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

class FormFieldsDb : public hdtest::DbTest {};

// The further-calls list shows about 30 characters of a comment: a long
// comment costs it no more than a short one.
TEST_P(FormFieldsDb, TheFurtherCallsListReadsTheCutCommentOnly) {
    ASSERT_TRUE(hdtest::demo_database(trans()));
    const std::string comment = "Printer jammed again today " + std::string(5000, 'x') + "TAIL";
    db().exec("INSERT INTO ADDITIONAL_CALLS (ADDITIONAL_CALL_NO, CALL_NO, LOGGED_BY, DATE_LOGGED, COMMENTS, "
              "WEB_ADDITIONAL_CALL) VALUES (9001, 13, 1, '2030-01-01 10:00:00', '" + comment + "', 0)");
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("d_list_additional_calls_web"));
    ASSERT_EQ(ds.set_trans_object(&trans()), 1);
    const platform::db::Param args[] = {platform::db::Param(Value(13)), platform::db::Param(Value(1)),
                                        platform::db::Param(Value("(Not Assigned)")), platform::db::Param(Value(0))};
    ASSERT_GE(ds.retrieve(args), 1);
    const long row = ds.find("additional_call_no = 9001", 1, ds.row_count());
    ASSERT_GT(row, 0);
    EXPECT_EQ(ds.get_item(row, "comments")->str(), comment.substr(0, 100));
    const ObjectDef* cut = std::as_const(ds).definition()->find_object("cf_comments");
    ASSERT_NE(cut, nullptr);
    Value shown;
    ASSERT_TRUE(ds.evaluate(ds.property_value(*cut, "expression", 0), row, shown));
    EXPECT_EQ(shown.str(), "Printer jammed again today ...");
    EXPECT_EQ(ds.generate_html().find("TAIL"), std::string::npos);
}

HD_INSTANTIATE_DB_TEST(FormFieldsDb);

}  // namespace
