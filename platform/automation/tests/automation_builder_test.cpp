// In-process: class descriptions and their faults, identifiers, value
// conversions, typed command-line arguments and the registration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/automation/class_info.h"
#include "platform/automation/guid.h"
#include "platform/automation/regfile.h"

namespace pa = platform::automation;
using pa::ClassBuilder;
using pa::Conv;
using pa::Variant;

namespace {

// Supplies one property, one optional property and three methods that return distinct numbers.
struct Base : pa::Object {
    int32_t il_a = 0;
    std::string is_opt;
    int32_t f1() { return 1; }
    int32_t f2() { return 2; }
    int32_t f3() { return 3; }
};

// Hides Base's f1 and f3 with different results and adds a property and a method taking one
// argument.
struct Derived : Base {
    int32_t il_own = 0;
    int32_t f3() { return 33; }
    int32_t f1() { return 11; }
    int32_t g(std::string) { return 0; }
};

std::unique_ptr<pa::ClassInfo> base() {
    // Marked not creatable; it serves only as the inherited description.
    return ClassBuilder<Base>("base")
        .not_creatable()
        .property("il_a", &Base::il_a)
        .optional_property("is_opt", &Base::is_opt)
        .method("f1", &Base::f1)
        .method("f2", &Base::f2)
        .method("f3", &Base::f3)
        .build();
}

// Member names in the order the ClassInfo keeps them.
std::vector<std::string> names(const pa::ClassInfo& c) {
    std::vector<std::string> out;
    for (const auto& m : c.members()) out.push_back(m.name);
    return out;
}

TEST(Builder, OrderOfInheritedOverriddenAndAddedMembers) {
    auto b = base();
    ASSERT_EQ(b->error(), "");
    // After inheriting Base, Derived declares g, f3, il_own and f1 in that order.
    auto d = ClassBuilder<Derived>("derived")
                 .inherit<Base>(*b)
                 .method("g", &Derived::g, {"as_x"})
                 .method("f3", &Derived::f3)
                 .property("il_own", &Derived::il_own)
                 .method("f1", &Derived::f1)
                 .build();
    ASSERT_EQ(d->error(), "");
    // The expected order puts properties before methods. The overridden f1 and f3 keep Base's
    // relative order, the new g follows, and the untouched inherited f2 comes last. The optional
    // is_opt is left out.
    EXPECT_EQ(names(*d), (std::vector<std::string>{"il_a", "il_own", "f1", "f3", "g", "f2"}));
    // Naming the optional property in another case still opts it in.
    auto opted = ClassBuilder<Derived>("opted").inherit<Base>(*b).with_inherited("IS_OPT").build();
    ASSERT_EQ(opted->error(), "");
    EXPECT_EQ(names(*opted), (std::vector<std::string>{"il_a", "is_opt", "f1", "f2", "f3"}));
    // Dispids follow member order from 1: il_a 1, is_opt 2, f1 3, f2 4, f3 5, so 0 and 6 find
    // nothing.
    EXPECT_EQ(opted->find("F2")->dispid, 4);
    EXPECT_EQ(opted->member(4)->name, "f2");
    EXPECT_EQ(opted->member(0), nullptr);
    EXPECT_EQ(opted->member(6), nullptr);
}

TEST(Builder, FaultsAreCollected) {
    auto b = base();
    struct Case {
        std::unique_ptr<pa::ClassInfo> info;
        const char* fault;
    };
    // build returns a description even when faulty, and error() carries the text each case looks
    // for. The faults are a name starting with a digit, parameter names that do not match the
    // method's one argument, a name with a space, and names that differ only in case. The rest are
    // a redeclared inherited member, opting in a plain property, and inheriting a description of
    // another type.
    Case cases[] = {
        {ClassBuilder<Derived>("1bad").build(), "not an identifier"},
        {ClassBuilder<Derived>("d").method("g", &Derived::g).build(), "1 arguments but 0 parameter names"},
        {ClassBuilder<Derived>("d").method("g", &Derived::g, {"a", "b"}).build(), "1 arguments but 2"},
        {ClassBuilder<Derived>("d").method("g", &Derived::g, {"a b"}).build(), "parameter name \"a b\""},
        {ClassBuilder<Derived>("d").method("f1", &Derived::f1).method("F1", &Derived::f3).build(),
         "\"F1\" is declared twice"},
        {ClassBuilder<Derived>("d").inherit<Base>(*b).property("il_a", &Derived::il_own).build(),
         "\"il_a\" is declared twice"},
        {ClassBuilder<Derived>("d").inherit<Base>(*b).with_inherited("il_a").build(),
         "\"il_a\" is not an optional property"},
        {ClassBuilder<Derived>("d").inherit<Derived>(*b).build(), "does not describe the declared base"},
    };
    for (auto& c : cases)
        EXPECT_NE(c.info->error().find(c.fault), std::string::npos) << c.fault << " / " << c.info->error();
}

TEST(Builder, IdentifiersAreFixedAndGuidShaped) {
    // Braced uppercase hex in 8-4-4-4-12 groups, with 5 leading the third group and 8, 9, A or B
    // leading the fourth.
    const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    std::string a = pa::derive_guid("CLSID", "nv_logon");
    EXPECT_TRUE(std::regex_match(a, guid)) << a;
    // The same kind and name give the same text on every call.
    EXPECT_EQ(a, pa::derive_guid("CLSID", "nv_logon"));
    EXPECT_NE(a, pa::derive_guid("IID", "nv_logon"));
    EXPECT_NE(a, pa::derive_guid("CLSID", "nv_logon2"));
    // Kind and name do not run together.
    EXPECT_NE(pa::derive_guid("ab", "c"), pa::derive_guid("a", "bc"));
}

// Hands the wrapped raw hd_variant to in_value.
template <class T>
Conv in(const Variant& v, T& out) {
    return pa::in_value(*v.raw(), out);
}

TEST(Conversions, IntoIntegers) {
    struct Case {
        Variant v;
        Conv want;
        int64_t value;
    };
    // Texts are trimmed, halves round to the even neighbour (2.5 gives 2, 3.5 gives 4), true gives
    // 1 and empty gives 0. Anything outside int16_t, such as "32768" or -32769.0, is a mismatch,
    // and so are infinity and NaN.
    const Case cases[] = {
        {Variant(int16_t{-7}), Conv::Ok, -7},   {Variant("  12 "), Conv::Ok, 12},
        {Variant(2.5), Conv::Ok, 2},            {Variant(3.5), Conv::Ok, 4},
        {Variant(true), Conv::Ok, 1},           {Variant(), Conv::Ok, 0},
        {Variant("32767"), Conv::Ok, 32767},    {Variant("32768"), Conv::Mismatch, 0},
        {Variant(-32769.0), Conv::Mismatch, 0}, {Variant("1e3"), Conv::Ok, 1000},
        {Variant("x"), Conv::Mismatch, 0},      {Variant(""), Conv::Mismatch, 0},
        {Variant::null(), Conv::Null, 0},       {Variant("\xff"), Conv::BadText, 0},
        {Variant(std::numeric_limits<double>::infinity()), Conv::Mismatch, 0},
        {Variant(std::numeric_limits<double>::quiet_NaN()), Conv::Mismatch, 0},
    };
    for (const auto& c : cases) {
        // 99 is only compared when the case expects Ok.
        int16_t out = 99;
        EXPECT_EQ(in(c.v, out), c.want) << c.v.to_display();
        if (c.want == Conv::Ok) {
            EXPECT_EQ(out, c.value) << c.v.to_display();
        }
    }
    // The unsigned target accepts the full 32-bit maximum but refuses -1.
    uint32_t u = 0;
    EXPECT_EQ(in(Variant("4294967295"), u), Conv::Ok);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(in(Variant(int32_t{-1}), u), Conv::Mismatch);
}

TEST(Conversions, IntoTextsDatesAndArrays) {
    std::string s;
    // A date with an empty time converts to date-only text, while an array does not convert to a
    // string.
    EXPECT_EQ(in(Variant(1.25), s), Conv::Ok);
    EXPECT_EQ(s, "1.25");
    EXPECT_EQ(in(Variant(platform::DateTime{{2000, 1, 2}, {}}), s), Conv::Ok);
    EXPECT_EQ(s, "2000-01-02");
    EXPECT_EQ(in(Variant(std::vector<std::string>{"a"}), s), Conv::Mismatch);

    platform::Date d;
    // Month names in text parse into a Date.
    EXPECT_EQ(in(Variant("August 23, 2006"), d), Conv::Ok);
    EXPECT_EQ(d, (platform::Date{2006, 8, 23}));
    // Unlike integers, an empty variant is not a date.
    EXPECT_EQ(in(Variant(), d), Conv::Mismatch);
    // A raw date of February 30 fails validation.
    hd_variant bad{};
    bad.type = HD_VT_DATE;
    bad.u.date = hd_date{2006, 2, 30, 0, 0, 0, 0};
    EXPECT_EQ(pa::in_value(bad, d), Conv::Mismatch);
    platform::Time t;
    EXPECT_EQ(in(Variant("14:05"), t), Conv::Ok);
    EXPECT_EQ(t, (platform::Time{14, 5, 0, 0}));

    // An empty variant clears the array rather than leaving "old" in it.
    std::vector<std::string> arr{"old"};
    EXPECT_EQ(in(Variant(), arr), Conv::Ok);
    EXPECT_TRUE(arr.empty());
    // A null item inside a string array makes the whole conversion Conv::Null.
    hd_variant holes{};
    char* items[] = {const_cast<char*>("a"), nullptr};
    holes.type = HD_VT_STRARRAY;
    holes.u.arr.items = items;
    holes.u.arr.count = 2;
    EXPECT_EQ(pa::in_value(holes, arr), Conv::Null);

    hd_variant out{};
    EXPECT_EQ(pa::out_value(std::string("\xc0\x80"), out), Conv::BadText);  // overlong
    // One bad item rejects the whole array.
    EXPECT_EQ(pa::out_value(std::vector<std::string>{"ok", "\xed\xa0\x80"}, out), Conv::BadText);
    // An empty optional becomes an empty string variant, which clear releases.
    EXPECT_EQ(pa::out_value(std::optional<std::string>(), out), Conv::Ok);
    EXPECT_EQ(out.type, HD_VT_STR);
    EXPECT_EQ(out.u.str.len, 0u);
    pa::clear(out);
}

TEST(Conversions, Utf8Validation) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Each text is paired with whether valid_utf8 should accept it.
    const Case cases[] = {
        {"", true},           {"plain", true},       {"\xc3\xa9", true},         {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true}, {"\xc3", false}, {"\x80", false},             {"\xc0\xaf", false},
        {"\xe0\x80\xaf", false},    {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pa::valid_utf8(c.text), c.valid) << c.text;
}

TEST(Conversions, TypedCommandLineArguments) {
    struct Case {
        const char* arg;
        uint16_t type;
        const char* display;
    };
    // A prefix and colon pick the type. "s:" forces a string and keeps the rest, "i:1", as text. A
    // prefix that is not a type, such as "http", leaves the argument as plain text, and "a:" gives
    // an empty array.
    const Case cases[] = {
        {"plain", HD_VT_STR, "plain"},     {"i:42", HD_VT_I4, "42"},       {"i2:-3", HD_VT_I2, "-3"},
        {"u:7", HD_VT_UI4, "7"},           {"d:1.5", HD_VT_R8, "1.5"},     {"b:true", HD_VT_BOOL, "true"},
        {"b:0", HD_VT_BOOL, "false"},      {"null:", HD_VT_NULL, "(null)"}, {"empty:", HD_VT_EMPTY, "(empty)"},
        {"s:i:1", HD_VT_STR, "i:1"},       {"a:x|y", HD_VT_STRARRAY, "x|y"}, {"a:", HD_VT_STRARRAY, ""},
        {"date:2006-08-23", HD_VT_DATE, "2006-08-23"}, {"http://x", HD_VT_STR, "http://x"},
    };
    for (const auto& c : cases) {
        auto v = pa::parse_typed_arg(c.arg, nullptr);
        ASSERT_TRUE(v) << c.arg;
        EXPECT_EQ(v->type(), c.type) << c.arg;
        EXPECT_EQ(v->to_display(), c.display) << c.arg;
    }
    // Each bad value is refused, and the message quotes the whole argument.
    for (const char* bad : {"i:", "i:1.5", "i:99999999999", "i2:40000", "u:-1", "d:x", "b:yes", "date:x"}) {
        std::string error;
        EXPECT_FALSE(pa::parse_typed_arg(bad, &error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos);
    }
}

TEST(RegistrationFile, UpdateRemoveAndRefuse) {
    // A per-process directory keeps separate test processes apart.
    auto dir = std::filesystem::temp_directory_path() / ("hd-regfile-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "r.tsv").string();
    // Only progid and library vary; the other fields are fixed non-empty values.
    auto entry = [](std::string progid, std::string lib) {
        return pa::RegEntry{progid, lib, "c", "{1}", "{2}", "{3}"};
    };
    std::string error;
    ASSERT_TRUE(pa::update_registry(file, {}, "", {entry("P.a", "/l1"), entry("P.b", "/l2")}, &error)) << error;
    // Removal by name, limited to one library file when asked.
    ASSERT_TRUE(pa::update_registry(file, {"p.A", "P.b"}, "/l2", {}, &error));
    std::vector<pa::RegEntry> list;
    ASSERT_TRUE(pa::read_registry(file, list, &error));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].progid, "P.a");
    // Removal and addition happen in one rewrite: P.a leaves and P.c arrives.
    ASSERT_TRUE(pa::update_registry(file, {"P.a"}, "", {entry("P.c", "/l3")}, &error));
    ASSERT_TRUE(pa::read_registry(file, list, &error));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].progid, "P.c");
    // Each bad field is refused before the file is touched, so the read below still finds one
    // entry.
    for (const char* field : {"a\tb", "a\nb", ""})
        EXPECT_FALSE(pa::update_registry(file, {}, "", {entry(field, "/l")}, &error)) << field;
    ASSERT_TRUE(pa::read_registry(file, list, &error));
    EXPECT_EQ(list.size(), 1u);
    // A missing file fails by default and succeeds with missing_ok, leaving the list cleared.
    EXPECT_FALSE(pa::read_registry((dir / "missing").string(), list, &error));
    EXPECT_TRUE(pa::read_registry((dir / "missing").string(), list, &error, true));
    EXPECT_TRUE(list.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
