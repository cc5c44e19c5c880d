// The registry: definitions compiled in by the build, lookups by name,
// cached parse results and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/dw/definition/registry.h"

namespace dw = platform::dw;

TEST(Registry, EmbeddedFixtureIsFoundByFileName) {
    for (const char* name : {"t_def_example", "T_DEF_EXAMPLE", "t_Def_Example"}) {
        std::string error;
        const dw::Definition* def = dw::find_definition(name, &error);
        ASSERT_TRUE(def) << name << ": " << error;
        EXPECT_EQ(def->name, "t_def_example");
        // The UTF-8 bytes of the file survive the embedding.
        EXPECT_EQ(def->columns.at(1).initial, "R\xc3\xa9ponse");
    }
    EXPECT_EQ(dw::find_definition("t_def_example"), dw::find_definition("T_DEF_EXAMPLE"));
    auto names = dw::registered_definition_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "t_def_example"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "t_def_list"), names.end());
}

TEST(Registry, UnknownNameGivesAnError) {
    std::string error;
    EXPECT_EQ(dw::find_definition("t_def_missing", &error), nullptr);
    EXPECT_NE(error.find("t_def_missing"), std::string::npos) << error;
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

TEST(Registry, ReRegistrationReplacesAndKeepsOldPointersValid) {
    dw::register_definition_text("Reg_Twice", "[datawindow]\nstyle = \"grid\"\n");
    const dw::Definition* first = dw::find_definition("reg_twice");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Reg_Twice");
    dw::register_definition_text("REG_TWICE", "name = \"own\"\n[datawindow]\nstyle = \"tabular\"\n");
    const dw::Definition* second = dw::find_definition("reg_twice");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->style, "tabular");
    EXPECT_EQ(second->name, "own");
    EXPECT_EQ(first->style, "grid");  // still alive (AddressSanitizer checks)
}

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
