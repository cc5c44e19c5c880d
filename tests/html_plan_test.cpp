// The generator's per-render plans: what it keeps between renders stays
// bounded, and a Modify between renders is seen by the next one.
#include <gtest/gtest.h>

#include <string>

#include "html_test_util.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html_internal.h"

namespace {

using platform::Value;
using platform::dw::DataStore;

bool has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

class HtmlPlan : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hdtest::use_private_secret(); }
    void SetUp() override {
        ASSERT_TRUE(ds.set_dataobject("t_html_grid"));
        ASSERT_EQ(ds.modify("DataWindow.HTMLGen.PageSize='0'"), "");
    }
    void fill(int rows) {
        for (int i = 1; i <= rows; ++i) {
            const long r = ds.insert_row(0);
            EXPECT_EQ(ds.set_item(r, "call_no", Value(i)), 1);
            EXPECT_EQ(ds.set_item(r, "contact_name", Value("c" + std::to_string(i))), 1);
        }
    }
    DataStore ds;
};

// Link arguments given by an expression are a new text on every row; they
// must not pile up in the parsed-expression cache.
TEST_F(HtmlPlan, ExpressionsMadePerRowDoNotGrowTheCache) {
    fill(5000);
    // Each row's arguments read "<n>='<n>'": a new expression text per row.
    // (Modify takes link arguments as data, so the expression goes in directly.)
    ds.definition()->find_object("call_no")->props["html.linkargs"] =
        platform::dw::Property{"x", "string(call_no) + \"='\" + string(call_no) + \"'\""};
    const std::string html = ds.generate_html();
    EXPECT_TRUE(has(html, "?1=1\">1</a>"));
    EXPECT_TRUE(has(html, "?4999=4999\">4999</a>"));
    EXPECT_LE(platform::dw::HtmlAccess::state(ds).expressions.size(), 4096u);
    const std::string again = ds.generate_html();  // starts over with a bounded cache
    EXPECT_TRUE(has(again, "?5000=5000\">5000</a>"));
    EXPECT_LE(platform::dw::HtmlAccess::state(ds).expressions.size(), 4096u);
}

// Fixed properties are read once per render, not once per DataStore.
TEST_F(HtmlPlan, ModifyBetweenRendersIsSeen) {
    fill(2);
    EXPECT_TRUE(has(ds.generate_html(), "left:70px;top:1px;width:200px"));
    ASSERT_EQ(ds.modify("contact_name.x='90' contact_name.color='255'"), "");
    const std::string html = ds.generate_html();
    EXPECT_TRUE(has(html, "left:90px;top:1px;width:200px;height:18px;color:#ff0000}"));
    ASSERT_EQ(ds.modify("DESTROY contact_name"), "");
    EXPECT_FALSE(has(ds.generate_html(), "dwClient_contact_name_0"));
}

}  // namespace
