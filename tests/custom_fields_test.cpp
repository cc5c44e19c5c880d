// Custom-field definitions on both databases: whether a page shows the
// custom-fields tab and under which label, which value control each field
// shows, the date display format from SYSPARAMS, and reading and saving one
// record's values through the form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/f_getdateformat.h"
#include "config/nv_custom_fields.h"
#include "config/schema/schema.h"
#include "platform/dw/datastore.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Transaction;

// One field of a definition: its number, data type and in-use flag (nullopt:
// stored as NULL).
struct Field {
    int no;
    int datatype;
    std::optional<int> in_use;
};

class CustomFieldsTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        hdtest::DbTest::SetUp();
        // Date functions are registered before the schema is built; a failed create or seed stops
        // the test and shows the error text the call filled in.
        config::register_date_functions();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
    }

    // A definition for system_type: every field not listed has type 1 and
    // is not in use; tabname nullopt is stored as NULL.
    void define(const std::string& system_type, const std::vector<Field>& fields,
                const std::optional<std::string>& tabname) {
        // Builds one INSERT that names all 20 field slots, giving 62 parameters: type and tabname,
        // then label, data type and in-use flag for each slot. For fields {{3, 2, 1}}, slot 3 gets
        // DATATYPE_3 = 2 and CHOOSE_FIELD_3 = 1, every other slot gets 1 and 0, and every label is
        // "Field n".
        std::string cols = "SYSTEM_TYPE, TABNAME", marks = "?, ?";
        std::vector<Param> p = {Param(Value(system_type)), Param(tabname ? Value(*tabname) : Value())};
        for (int n = 1; n <= 20; ++n) {
            Value type(1), flag(0);
            // The scan does not stop at a match, so a field number listed twice takes its last
            // entry.
            for (const Field& f : fields)
                if (f.no == n) {
                    type = Value(f.datatype);
                    flag = f.in_use ? Value(*f.in_use) : Value();
                }
            cols += ", LABEL_" + std::to_string(n) + ", DATATYPE_" + std::to_string(n) + ", CHOOSE_FIELD_" +
                    std::to_string(n);
            marks += ", ?, ?, ?";
            p.emplace_back(Value("Field " + std::to_string(n)));
            p.emplace_back(type);
            p.emplace_back(flag);
        }
        // A fatal assertion here returns only from define. The calling test goes on, so a missing
        // row shows up as later failures.
        ASSERT_EQ(trans().execute("INSERT INTO SYS_FIELDS (" + cols + ") VALUES (" + marks + ")", p), 0)
            << trans().sqlerrtext;
    }

    // Opens a data object, by default the edit form, on the fixture's transaction and retrieves it
    // with the type and record number. One row is expected even for a record that has no values
    // row. Failures are recorded with EXPECT, so a DataStore is still returned.
    std::unique_ptr<platform::dw::DataStore> form(const std::string& system_type, long system_no,
                                                  const char* dataobject = "d_mnt_web_custom_fields") {
        auto ds = std::make_unique<platform::dw::DataStore>();
        EXPECT_TRUE(ds->set_dataobject(dataobject));
        EXPECT_EQ(ds->set_trans_object(&trans()), 1);
        const std::vector<Param> args = {Param(Value(system_type)), Param(Value(system_no))};
        EXPECT_EQ(ds->retrieve(args), 1) << trans().sqlerrtext;
        return ds;
    }

    // Reads a named control's property at row 1. A missing control records a failure and yields an
    // empty string, so the caller's comparison fails as well, and nothing dereferences null.
    static std::string property(platform::dw::DataStore& ds, const std::string& object, const char* key) {
        const platform::dw::ObjectDef* obj = ds.definition()->find_object(object);
        EXPECT_NE(obj, nullptr) << object;
        return obj ? ds.property_value(*obj, key, 1) : std::string();
    }
};

TEST_P(CustomFieldsTest, TabShowsOnlyForADefinitionWithAFieldInUse) {
    struct Case {
        const char* name;
        bool defined;
        std::vector<Field> fields;
        std::optional<std::string> tabname;
        bool visible;
        const char* hyperlink;  // after the call; the caller passes "Custom"
        const char* is_tabname;
    };
    // A null in-use flag counts as not in use. The hyperlink argument is rewritten to the tab name
    // only when that name is non-blank, and the name is used untrimmed. An empty, null or blank
    // name keeps the caller's "Custom" and leaves is_tabname empty.
    const Case cases[] = {
        {"no definition", false, {}, "Extra", false, "Custom", ""},
        {"no field in use", true, {}, "Extra", false, "Custom", ""},
        {"in-use flags null", true, {{5, 1, std::nullopt}, {6, 3, std::nullopt}}, "Extra", false, "Custom", ""},
        {"field 3 in use, empty tab name", true, {{3, 2, 1}}, "", true, "Custom", ""},
        {"field 3 in use, null tab name", true, {{3, 2, 1}}, std::nullopt, true, "Custom", ""},
        {"field 3 in use, blank tab name", true, {{3, 2, 1}}, "   ", true, "Custom", ""},
        {"tab name kept untrimmed", true, {{20, 4, 1}}, " More Details", true, " More Details", " More Details"},
        {"one of several null flags in use", true, {{1, 1, std::nullopt}, {2, 1, 1}}, "Extra", true, "Extra", "Extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(trans().execute("DELETE FROM SYS_FIELDS"), 0) << trans().sqlerrtext;
        if (c.defined) define("P", c.fields, c.tabname);
        // A definition of another type never counts.
        define("C", {{1, 1, 1}}, "Customer tab");
        nv_custom_fields cf;
        std::string hyperlink = "Custom";
        EXPECT_EQ(cf.of_isvisible("P", &trans(), hyperlink), c.visible);
        EXPECT_EQ(hyperlink, c.hyperlink);
        EXPECT_EQ(cf.is_tabname, c.is_tabname);
    }
}

TEST_P(CustomFieldsTest, FailuresAnswerFalseAndChangeNothing) {
    define("L", {{1, 1, 1}}, "Call tab");
    nv_custom_fields cf;
    // Seeded so that an unchanged member after the calls shows that no failing call wrote to it.
    cf.is_tabname = "before";
    std::string hyperlink = "Custom";
    EXPECT_FALSE(cf.of_isvisible("L", nullptr, hyperlink));
    Transaction unconnected;
    EXPECT_FALSE(cf.of_isvisible("L", &unconnected, hyperlink));
    EXPECT_FALSE(cf.of_isvisible("", &trans(), hyperlink));
    // The type must be taken as a value. Spliced into the SQL text, it would make the match
    // SYSTEM_TYPE = 'L' OR '1'='1' and find L's in-use definition.
    EXPECT_FALSE(cf.of_isvisible("L' OR '1'='1", &trans(), hyperlink));
    // With the values table gone, L's definition, which otherwise answers true, must answer false.
    db().exec("DROP TABLE SYS_FIELDS_VALUES");
    EXPECT_FALSE(cf.of_isvisible("L", &trans(), hyperlink));
    EXPECT_EQ(hyperlink, "Custom");
    EXPECT_EQ(cf.is_tabname, "before");
}

// Of the four value controls of a field, only the one of its data type
// shows, and only while the field is in use; the date hint goes with the
// date entry.
TEST_P(CustomFieldsTest, EachFieldShowsTheControlOfItsDataType) {
    // Data types map to controls: 1 to value, 2 to num_value, 3 to date_value and 4 to dddw_value.
    // Fields 5 and 17 have a type but are not in use, and field 6 keeps type 1 and is not in use,
    // so none of them shows a control.
    define("L",
           {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 3, 0}, {16, 3, 1}, {17, 4, 0}, {20, 2, 1}},
           "Call tab");
    // Record -1 has no values row, yet the retrieved row still carries the definition's tab name
    // and label columns that are read below.
    auto ds = form("L", -1);
    struct Case {
        int field;
        const char* shown;  // the control that shows, "" for none
    };
    const Case cases[] = {{1, "value"},       {2, "num_value"}, {3, "date_value"}, {4, "dddw_value"},
                          {5, ""},            {6, ""},          {16, "date_value"}, {17, ""},
                          {20, "num_value"}};
    for (const Case& c : cases) {
        const std::string n = std::to_string(c.field);
        for (const std::string control : {"value", "num_value", "date_value", "dddw_value"}) {
            const bool expect = control == c.shown;
            EXPECT_EQ(property(*ds, control + "_" + n, "visible"), expect ? "1" : "0") << control << "_" << n;
        }
        EXPECT_EQ(property(*ds, "t_dateformat_" + n, "visible"), std::string(c.shown) == "date_value" ? "1" : "0")
            << "t_dateformat_" << n;
        // Labels are not hidden, even for fields that are not in use, such as 5, 6 and 17.
        EXPECT_NE(property(*ds, "label_" + n, "visible"), "0") << "label_" << n;
    }
    Value in_use;
    ASSERT_TRUE(ds->evaluate("cf_visible_fields", 1, in_use));
    // Fields 1, 2, 3, 4, 16 and 20 are in use, so the count is 6.
    EXPECT_EQ(in_use.num(), 6);
    EXPECT_EQ(ds->get_item(1, "sys_fields_tabname")->to_text(), "Call tab");
    EXPECT_EQ(ds->get_item(1, "label_16")->to_text(), "Field 16");
}

TEST_P(CustomFieldsTest, DateFieldsUseTheSystemDateFormat) {
    define("L", {{3, 3, 1}}, "");
    struct Case {
        std::optional<std::string> stored;
        const char* format;
    };
    // A null, empty or blank stored format gives the form's date entry dd/mm/yyyy.
    const Case cases[] = {{"yyyy-mm-dd", "yyyy-mm-dd"}, {"mm/dd/yyyy", "mm/dd/yyyy"},
                          {std::nullopt, "dd/mm/yyyy"}, {"", "dd/mm/yyyy"}, {"  ", "dd/mm/yyyy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<null>"));
        const std::vector<Param> p = {Param(c.stored ? Value(*c.stored) : Value())};
        ASSERT_EQ(trans().execute("UPDATE SYSPARAMS SET SYSTEM_DATEFORMAT = ?", p), 0) << trans().sqlerrtext;
        // f_getdateformat returns the stored text only when the form uses it unchanged. For "  "
        // the stored text differs from "dd/mm/yyyy", so the expected value is "", as it is for
        // null and "".
        EXPECT_EQ(f_getdateformat(&trans()), c.stored && c.format == *c.stored ? *c.stored : "");
        auto ds = form("L", -1);
        EXPECT_EQ(property(*ds, "date_value_3", "format"), c.format);
        Value v;
        // Evaluating a call to f_getdateformat from a form expression fails here.
        EXPECT_FALSE(ds->evaluate("f_getdateformat(1)", 1, v));
    }
    EXPECT_EQ(f_getdateformat(nullptr), "");
    Transaction unconnected;
    EXPECT_EQ(f_getdateformat(&unconnected), "");
}

// The record number picks the values row of that record and type; a record
// without one reads null values. Saved values reach their own columns.
TEST_P(CustomFieldsTest, ReadsAndSavesOneRecordsValues) {
    define("L", {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}}, "Call tab");
    define("C", {{1, 1, 1}}, "");
    const platform::DateTime when{{2026, 3, 14}, {9, 30, 0, 0}};
    const std::vector<Param> p = {Param(Value("first")), Param(Value(2.5)), Param(Value(when))};
    ASSERT_EQ(trans().execute("INSERT INTO SYS_FIELDS_VALUES (SYSTEM_TYPE, SYSTEM_NO, VALUE_1, NUM_VALUE_2, "
                              "DATE_VALUE_3) VALUES ('L', 42, ?, ?, ?)",
                              p),
              0)
        << trans().sqlerrtext;
    // This is a values row of type C with record 7; an L form asking for record 7 must not pick
    // it.
    ASSERT_EQ(
        trans().execute("INSERT INTO SYS_FIELDS_VALUES (SYSTEM_TYPE, SYSTEM_NO, VALUE_1) VALUES ('C', 7, 'other')"), 0);

    auto none = form("L", 7);
    // A record without a values row still yields one row, and its value and key columns all read
    // null.
    EXPECT_TRUE(none->get_item(1, "value_1")->is_null());
    EXPECT_TRUE(none->get_item(1, "system_no")->is_null());

    auto ds = form("L", 42);
    EXPECT_EQ(ds->get_item(1, "value_1")->to_text(), "first");
    EXPECT_EQ(ds->get_item(1, "num_value_2")->num(), 2.5);
    EXPECT_EQ(ds->get_item(1, "date_value_3")->to_text(), Value(when).to_text());
    EXPECT_EQ(ds->get_item(1, "system_no")->num(), 42);
    EXPECT_EQ(ds->get_item(1, "system_type")->to_text(), "L");

    // Slots 1 and 20, the first and the last, are written. set_item answers 1 on success, and
    // update writes the row back through the same transaction.
    ASSERT_EQ(ds->set_item(1, "value_1", Value("changed")), 1);
    ASSERT_EQ(ds->set_item(1, "value_20", Value("last")), 1);
    ASSERT_EQ(ds->set_item(1, "num_value_20", Value(9)), 1);
    ASSERT_EQ(ds->set_item(1, "date_value_20", Value(when)), 1);
    ASSERT_EQ(ds->update(), 1) << trans().sqlerrtext;

    std::vector<Value> out;
    ASSERT_EQ(trans().select_into("SELECT VALUE_1, VALUE_20, NUM_VALUE_20, DATE_VALUE_20, NUM_VALUE_2 FROM "
                                  "SYS_FIELDS_VALUES WHERE SYSTEM_TYPE = 'L' AND SYSTEM_NO = 42",
                                  {}, out),
              0);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].to_text(), "changed");
    EXPECT_EQ(out[1].to_text(), "last");
    EXPECT_EQ(out[2].num(), 9);
    EXPECT_EQ(Value(out[3]).to_text(), Value(when).to_text());
    // NUM_VALUE_2 was not set on the form, so the update leaves its 2.5 in place.
    EXPECT_EQ(out[4].num(), 2.5);
    // The other type's row is untouched.
    out.clear();
    ASSERT_EQ(trans().select_into("SELECT VALUE_1 FROM SYS_FIELDS_VALUES WHERE SYSTEM_TYPE = 'C'", {}, out), 0);
    EXPECT_EQ(out[0].to_text(), "other");
}

// The read-only form reads what the edit form reads, under the names of its
// own: VALUE_n is dddw_value_n, shown by the protected text value_n; it has
// no drop-downs and no update table.
TEST_P(CustomFieldsTest, TheReadOnlyFormReadsTheSameValues) {
    define("L", {{1, 1, 1}, {2, 2, 1}, {4, 4, 1}}, "Call tab");
    ASSERT_EQ(trans().execute("INSERT INTO SYS_FIELDS_VALUES (SYSTEM_TYPE, SYSTEM_NO, VALUE_1, NUM_VALUE_2, VALUE_4) "
                              "VALUES ('L', 42, 'first', 3, 'Branch')"),
              0);
    auto edit = form("L", 42);
    auto ro = form("L", 42, "d_mnt_web_custom_fields_details");
    const platform::dw::Definition& e = *edit->definition();
    const platform::dw::Definition& r = *ro->definition();
    EXPECT_TRUE(r.update.table.empty());
    ASSERT_EQ(r.columns.size(), e.columns.size());
    // Both forms list the same 123 columns in the same order, and the loop below compares them by
    // position.
    ASSERT_EQ(r.columns.size(), 123u);
    for (size_t i = 0; i < r.columns.size(); ++i) {
        const std::string& name = e.columns[i].name;
        // This is a prefix test: "value_1" becomes "dddw_value_1" in the read-only form, while
        // "num_value_2" does not start with "value_" and keeps its name.
        const bool value = name.rfind("value_", 0) == 0;
        EXPECT_EQ(r.columns[i].name, value ? "dddw_" + name : name);
        EXPECT_EQ(r.columns[i].dbname, e.columns[i].dbname) << name;
        EXPECT_EQ(r.columns[i].type, e.columns[i].type) << name;
    }
    EXPECT_EQ(ro->get_item(1, "dddw_value_1")->to_text(), "first");
    EXPECT_EQ(ro->get_item(1, "dddw_value_4")->to_text(), "Branch");
    EXPECT_EQ(ro->get_item(1, "num_value_2")->num(), 3);
    for (int n = 1; n <= 20; ++n) {
        const std::string k = std::to_string(n);
        // The renamed column has no control of its own, and every value control is protected
        // against input.
        EXPECT_EQ(r.find_object("dddw_value_" + k), nullptr) << n;
        for (const char* control : {"value_", "num_value_", "date_value_"})
            EXPECT_EQ(property(*ro, control + k, "protect"), "1") << control << n;
    }
    EXPECT_EQ(property(*ro, "value_1", "visible"), "1");
    // Field 4 has data type 4, the list type, so its text stays hidden; 3 fields are in use.
    EXPECT_EQ(property(*ro, "value_4", "visible"), "0") << "a list field shows no value";
    Value in_use;
    ASSERT_TRUE(ro->evaluate("cf_visible_fields", 1, in_use));
    EXPECT_EQ(in_use.num(), 3);
}

// Runs each TEST_P of the fixture once per database.
HD_INSTANTIATE_DB_TEST(CustomFieldsTest);

}  // namespace
