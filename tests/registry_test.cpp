// The registry: definitions compiled in by the build, lookups by name,
// cached parse results and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/dw/definition/registry.h"

namespace dw = platform::dw;

// Each spelling must find the same fixture, so lookups ignore case, while def->name stays the
// lower-case file name whichever spelling was asked for.
TEST(Registry, EmbeddedFixtureIsFoundByFileName) {
    for (const char* name : {"t_def_example", "T_DEF_EXAMPLE", "t_Def_Example"}) {
        std::string error;
        const dw::Definition* def = dw::find_definition(name, &error);
        ASSERT_TRUE(def) << name << ": " << error;
        EXPECT_EQ(def->name, "t_def_example");
        // The UTF-8 bytes of the file survive the embedding.
        EXPECT_EQ(def->columns.at(1).initial, "R\xc3\xa9ponse");
    }
    // Two spellings give the same pointer, so a definition is parsed once and the result is shared
    // rather than parsed again per lookup.
    EXPECT_EQ(dw::find_definition("t_def_example"), dw::find_definition("T_DEF_EXAMPLE"));
    // The names list holds the embedded fixtures whether or not they were looked up: t_def_list is
    // never found by name in this test.
    auto names = dw::registered_definition_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "t_def_example"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "t_def_list"), names.end());
}

// A name nobody registered gives nullptr, and the error text names what was asked for so the
// caller can report it.
TEST(Registry, UnknownNameGivesAnError) {
    std::string error;
    EXPECT_EQ(dw::find_definition("t_def_missing", &error), nullptr);
    EXPECT_NE(error.find("t_def_missing"), std::string::npos) << error;
    // The empty name finds nothing; no error pointer is passed, so the error out-parameter may be
    // omitted.
    EXPECT_EQ(dw::find_definition(""), nullptr);
}

TEST(Registry, BadTextIsReportedEveryTime) {
    dw::register_definition_text("reg_bad", "[[column]]\nname = \"a\"\ntype = \"lnog\"\n");
    for (int i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_EQ(dw::find_definition("REG_BAD", &error), nullptr);
        EXPECT_NE(error.find("reg_bad"), std::string::npos) << error;
        EXPECT_NE(error.find("line 3"), std::string::npos) << error;
        EXPECT_NE(error.find("unknown type"), std::string::npos) << error;
    }
}

// Registering under a name that differs only in case replaces the earlier text; without a name key
// the definition takes the name as it was registered.
TEST(Registry, ReRegistrationReplacesAndKeepsOldPointersValid) {
    dw::register_definition_text("Reg_Twice", "[datawindow]\nstyle = \"grid\"\n");
    const dw::Definition* first = dw::find_definition("reg_twice");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Reg_Twice");
    // This text sets its own name, which wins over the registered "REG_TWICE", and the new style
    // shows the replacement took effect.
    dw::register_definition_text("REG_TWICE", "name = \"own\"\n[datawindow]\nstyle = \"tabular\"\n");
    const dw::Definition* second = dw::find_definition("reg_twice");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->style, "tabular");
    EXPECT_EQ(second->name, "own");
    EXPECT_EQ(first->style, "grid");  // still alive (AddressSanitizer checks)
}

// A variant is found by its own name, also before its file was looked up,
// and goes when its file is registered again.
TEST(Registry, VariantsAreFoundByTheirNames) {
    // The variant changes column a from long to decimal. It is looked up first, before its base
    // file was ever parsed.
    dw::register_definition_text("reg_form", "[[column]]\nname = \"a\"\ntype = \"long\"\n"
                                             "[[variant]]\nname = \"reg_form_ms\"\ncolumn.a.type = \"decimal\"\n");
    std::string error;
    const dw::Definition* ms = dw::find_definition("REG_FORM_MS", &error);
    ASSERT_TRUE(ms) << error;
    EXPECT_EQ(ms->name, "reg_form_ms");
    EXPECT_EQ(ms->columns[0].type.type, dw::ColumnType::Decimal);
    const dw::Definition* base = dw::find_definition("reg_form");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->name, "reg_form");
    EXPECT_EQ(base->columns[0].type.type, dw::ColumnType::Long);
    // The variant is cached like a file: a second lookup returns the same pointer.
    EXPECT_EQ(dw::find_definition("reg_form_ms"), ms);
    auto names = dw::registered_definition_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "reg_form_ms"), names.end());

    // The same text without its variant drops "reg_form_ms", yet the pointer taken earlier still
    // reads its old column type.
    dw::register_definition_text("reg_form", "[[column]]\nname = \"a\"\ntype = \"long\"\n");
    EXPECT_EQ(dw::find_definition("reg_form_ms", &error), nullptr);
    EXPECT_NE(error.find("no DataWindow object named"), std::string::npos) << error;
    EXPECT_EQ(ms->columns[0].type.type, dw::ColumnType::Decimal);  // still alive
}

// A variant may not take the name of another file, nor its own file's.
TEST(Registry, VariantNamedAsAnotherObjectFailsItsFile) {
    // reg_other exists first, so one clashing text names it in a different case and the other
    // names reg_clash itself; each must fail reg_clash as a whole.
    dw::register_definition_text("reg_other", "[[column]]\nname = \"a\"\ntype = \"long\"\n");
    static const std::string clash_other = "[[column]]\nname = \"a\"\ntype = \"long\"\n"
                                           "[[variant]]\nname = \"REG_OTHER\"\n";
    static const std::string clash_self = "[[column]]\nname = \"a\"\ntype = \"long\"\n"
                                          "[[variant]]\nname = \"reg_clash\"\n";
    for (const std::string* text : {&clash_other, &clash_self}) {
        dw::register_definition_text("reg_clash", *text);
        std::string error;
        EXPECT_EQ(dw::find_definition("reg_clash", &error), nullptr);
        EXPECT_NE(error.find("has the name of another DataWindow object"), std::string::npos) << error;
        // The clash fails only the new file; the object whose name was taken keeps working.
        EXPECT_TRUE(dw::find_definition("reg_other")) << "the other object stays";
    }
}

// Eight threads make the first lookup of reg_threads at once; every one must get the same pointer,
// so one parse result is kept for all of them.
TEST(Registry, ConcurrentFirstLookupsParseOnce) {
    dw::register_definition_text("reg_threads", "[[column]]\nname = \"a\"\ntype = \"long\"\n");
    std::vector<const dw::Definition*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = dw::find_definition("reg_threads"); });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(seen[0]);
    for (const dw::Definition* d : seen) EXPECT_EQ(d, seen[0]);
}
