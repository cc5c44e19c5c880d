// Calls through the C interface of a loaded component library: member
// order, call by name and DISPID, argument and result conversion, by-ref
// copy-back, properties, failure codes and object references.
#include <regex>

#include "fixture.h"

using hdtest::args;
using hdtest::call;
using hdtest::make;
using platform::automation::Component;
using platform::automation::Variant;

namespace {

// One row of the member table the page class must publish: the member name, its kind (property or
// method) and, for properties only, whether writes are allowed. The writable flag is ignored for
// methods.
struct Expected {
    const char* name;
    int kind;
    bool writable;
};

// The published table is checked row by row. DISPIDs are dense, 1-based and follow table position.
// Names and kinds match, every property is readable, and looking each name up again returns the
// same id. Table position, DISPID and name lookup must therefore all agree.
TEST(MemberTable, PageClassOrder) {
    Component page = make("Pelto.t_page");
    const hd_type_info* t = page.type_info();
    ASSERT_NE(t, nullptr);
    const int P = HD_MEMBER_PROPERTY, M = HD_MEMBER_METHOD;
    // Inherited properties (the optional one opted in), own properties;
    // overrides in base order although declared after an added method;
    // added methods; inherited methods not overridden, in base order.
    const std::vector<Expected> expected = {
        {"ii_accessoption", P, true}, {"success", P, false}, {"failure", P, false},
        {"is_default_library_list", P, true}, {"is_title", P, true}, {"il_calls", P, true},
        {"iv_child", P, false}, {"onetripex", M, false}, {"of_translate", M, false}, {"of_echo", M, false},
        {"of_swap", M, false}, {"of_types", M, false}, {"of_next_day", M, false},
        {"of_split", M, false}, {"of_any", M, false}, {"of_null_text", M, false},
        {"of_maybe_long", M, false}, {"of_maybe_text", M, false}, {"of_bad_text", M, false}, {"of_corrupt_title", M, false}, {"of_bad_byref", M, false},
        {"of_throw", M, false}, {"of_bad_alloc", M, false}, {"of_instance", M, false},
        {"of_sqlca", M, false}, {"of_app", M, false}, {"of_count", M, false},
        {"of_connect", M, false}, {"of_connected", M, false}, {"of_child", M, false},
        {"of_new_child", M, false}, {"of_child_value", M, false}, {"of_events", M, false},
        {"of_lambda", M, false}, {"generate", M, false}, {"describe", M, false},
        {"of_get_technician_access_index", M, false},
    };
    // The count is asserted first so the indexed loop below cannot run past the end of members
    // when the table is shorter than expected.
    ASSERT_EQ(t->nmembers, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const hd_member_info& m = t->members[i];
        SCOPED_TRACE(expected[i].name);
        // DISPID equals position plus one. For example, ii_accessoption is 1 and onetripex, the
        // eighth row, is 8. Later tests that invoke by number rely on this.
        EXPECT_EQ(m.dispid, static_cast<int32_t>(i + 1));
        EXPECT_STREQ(m.name, expected[i].name);
        EXPECT_EQ(m.kind, expected[i].kind);
        // Readable and writable are checked only for properties. For method rows the flags are not
        // looked at.
        if (m.kind == HD_MEMBER_PROPERTY) {
            EXPECT_EQ(m.readable, 1);
            EXPECT_EQ(m.writable, expected[i].writable ? 1 : 0);
        }
        int32_t id = 0;
        EXPECT_EQ(page.dispid(expected[i].name, id), 0);
        EXPECT_EQ(id, m.dispid);
    }
}

// A class that is not a page gets none of the inherited page members. Its table holds only its own
// three members.
TEST(MemberTable, NonPageClassHoldsOnlyItsOwnMembers) {
    Component plain = make("Pelto.t_plain");
    hdtest::expect_only_members(plain, {"il_value", "of_add", "of_instance"});
}

// Checks the naming strings of the type, and that clsid and iid are distinct brace-wrapped
// uppercase GUIDs with a clsid unique to each class. Then it checks the declared parameter names,
// types and by-reference flags of of_swap and of_types.
TEST(MemberTable, NamesIdentifiersAndSignatures) {
    Component page = make("Pelto.t_page");
    Component plain = make("Pelto.t_plain");
    const hd_type_info* t = page.type_info();
    EXPECT_STREQ(t->class_name, "t_page");
    EXPECT_STREQ(t->progid, "Pelto.t_page");
    EXPECT_STREQ(t->versioned_progid, "Pelto.t_page.1.0");
    EXPECT_STREQ(t->coclass, "CoClass_t_page");
    EXPECT_STREQ(t->interface_name, "It_page");
    // Eight, four, four, four and twelve uppercase hexadecimal digits inside braces: 38 characters
    // in all. This is the same length the registry test checks for stored clsids.
    const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    EXPECT_TRUE(std::regex_match(t->clsid, guid)) << t->clsid;
    EXPECT_TRUE(std::regex_match(t->iid, guid)) << t->iid;
    EXPECT_STRNE(t->clsid, t->iid);
    EXPECT_STRNE(t->clsid, plain.type_info()->clsid);

    int32_t id = 0;
    ASSERT_EQ(page.dispid("of_swap", id), 0);
    // DISPIDs are 1-based, so the member row for an id sits at index id - 1.
    const hd_member_info& swap = t->members[id - 1];
    ASSERT_EQ(swap.nparams, 2u);
    EXPECT_STREQ(swap.params[0].name, "as_a");
    EXPECT_EQ(swap.params[0].type, HD_T_STRING);
    EXPECT_EQ(swap.params[0].byref, 1);
    EXPECT_EQ(swap.type, HD_T_INT32);
    ASSERT_EQ(page.dispid("of_types", id), 0);
    const hd_member_info& types = t->members[id - 1];
    const uint16_t want[] = {HD_T_INT16, HD_T_INT32, HD_T_UINT32, HD_T_DOUBLE, HD_T_BOOL, HD_T_DATETIME};
    // The want array lists the six by-value parameter types of of_types in declaration order.
    for (uint32_t i = 0; i < types.nparams; ++i) {
        EXPECT_EQ(types.params[i].type, want[i]);
        EXPECT_EQ(types.params[i].byref, 0);
    }
}

// Name lookup ignores case, and DISPID 8 is onetripex by the table order. So all three calls reach
// the same member, and each of them is counted in il_calls.
TEST(Calls, ByNameAndByDispidReachTheSameMember) {
    Component page = make("Pelto.t_page");
    auto a = args({"o", "a", "b", "s", "l", "x", "c"});
    EXPECT_EQ(call(page, "onetripex", a), "o|a|b|s|l|x|c");
    EXPECT_EQ(call(page, "OneTripEx", a), "o|a|b|s|l|x|c");
    Variant result;
    ASSERT_EQ(page.invoke(8, HD_INVOKE_METHOD, a, &result), 0);
    EXPECT_EQ(result.to_display(), "o|a|b|s|l|x|c");
    // The override, never the base function, and it ran three times.
    EXPECT_EQ(call(page, "il_calls"), "3");
    EXPECT_EQ(call(page, "of_translate"), "1");
    EXPECT_EQ(call(page, "of_get_technician_access_index"), "7");
    EXPECT_EQ(call(page, "describe", args({"x"})), "describe x");
    EXPECT_EQ(call(page, "of_lambda", args({int32_t{4}})), "title4");
}

// A null argument for a text parameter fails the call with HD_E_ARG_CONVERT before the function
// runs. The result variant keeps its earlier value and il_calls stays at 0. Positions 0, 3 and 6
// cover the first, a middle and the last of the seven parameters.
TEST(Calls, NullTextFailsAndTheFunctionIsNotCalled) {
    Component page = make("Pelto.t_page");
    for (size_t pos : {size_t{0}, size_t{3}, size_t{6}}) {
        auto a = args({"", "", "", "", "", "", ""});
        a[pos] = Variant::null();
        // Preset so that any write to the result on a failed call would show up.
        Variant result("kept");
        EXPECT_EQ(page.call("onetripex", a, &result), HD_E_ARG_CONVERT) << pos;
        EXPECT_EQ(result.to_display(), "kept");
    }
    EXPECT_EQ(call(page, "il_calls"), "0");
    // A text value whose pointer is null is the null text too.
    hd_variant raw{};
    raw.type = HD_VT_STR;
    int32_t echo = 0;
    ASSERT_EQ(page.dispid("of_echo", echo), 0);
    EXPECT_EQ(page.api()->invoke(page.handle(), echo, HD_INVOKE_METHOD, &raw, 1, nullptr), HD_E_ARG_CONVERT);
    // The empty text is passed on as empty.
    EXPECT_EQ(call(page, "onetripex", args({"", "", "", "", "", "", ""})), "||||||");
    // Only the successful empty-text call was counted; the three failed calls above were not.
    EXPECT_EQ(call(page, "il_calls"), "1");
    // By reference too.
    auto swap = args({Variant::null(), "b"});
    EXPECT_EQ(page.call("of_swap", swap), HD_E_ARG_CONVERT);
}

// Through the call helper, unknown names and wrong argument counts all give the same failure text.
// Raw DISPID invokes instead return a code chosen by the invoke kind: HD_E_CALL for methods,
// HD_E_PROP_FIND for property reads and HD_E_PROP_ASSIGN for property writes.
TEST(Calls, UnknownMembersAndArgumentCounts) {
    Component page = make("Pelto.t_page");
    EXPECT_EQ(call(page, "no_such_function"), "failure -8319");
    EXPECT_EQ(call(page, "of_echo"), "failure -8319");
    EXPECT_EQ(call(page, "of_echo", args({"a", "b"})), "failure -8319");
    Variant v;
    // DISPID 0 lies below the 1-based range, and 10000 lies past the end of the table.
    EXPECT_EQ(page.invoke(0, HD_INVOKE_METHOD, {}, &v), HD_E_CALL);
    EXPECT_EQ(page.invoke(10000, HD_INVOKE_METHOD, {}, &v), HD_E_CALL);
    EXPECT_EQ(page.invoke(10000, HD_INVOKE_PROPGET, {}, &v), HD_E_PROP_FIND);
    EXPECT_EQ(page.invoke(10000, HD_INVOKE_PROPPUT, {}, &v), HD_E_PROP_ASSIGN);
    // Kind 0 is not one of the invoke kinds, so even the existing DISPID 10 fails as a call.
    EXPECT_EQ(page.invoke(10, 0, {}, &v), HD_E_CALL);
    EXPECT_EQ(page.get("no_such", v), HD_E_PROP_FIND);
    EXPECT_EQ(page.put("no_such", Variant(1)), HD_E_PROP_ASSIGN);
    // Writing a method is no property write.
    EXPECT_EQ(page.put("of_echo", Variant("x")), HD_E_PROP_ASSIGN);
    // Still usable.
    EXPECT_EQ(call(page, "of_echo", args({"ok"})), "ok");
}

// success and failure are read-only 16-bit constants, 1 and -1. Writes to them are refused under
// any case of the name and leave the value as it was. ii_accessoption is writable and also accepts
// text that parses as a number.
TEST(Properties, ReadWriteAndReadOnlyConstants) {
    Component page = make("Pelto.t_page");
    Variant v;
    ASSERT_EQ(page.get("success", v), 0);
    EXPECT_EQ(v.integer(), 1);
    EXPECT_EQ(v.type(), HD_VT_I2);
    ASSERT_EQ(page.get("failure", v), 0);
    EXPECT_EQ(v.integer(), -1);
    EXPECT_EQ(page.put("success", Variant(int16_t{5})), HD_E_PROP_ASSIGN);
    EXPECT_EQ(page.put("FAILURE", Variant(int16_t{5})), HD_E_PROP_ASSIGN);
    EXPECT_EQ(call(page, "success"), "1");

    EXPECT_EQ(page.put("ii_accessoption", Variant(int16_t{3})), 0);
    EXPECT_EQ(call(page, "ii_accessoption"), "3");
    // generate reflects the value just written, which shows the put reached the object's state.
    EXPECT_EQ(call(page, "generate"), "<html>3</html>");
    EXPECT_EQ(page.put("ii_accessoption", Variant("12")), 0);  // text that is a number
    EXPECT_EQ(call(page, "ii_accessoption"), "12");
}

// Each bad write is refused with its own code and leaves the property unchanged. Afterwards
// is_title still reads "title" and ii_accessoption still reads 0.
TEST(Properties, FailedWritesAndReads) {
    Component page = make("Pelto.t_page");
    struct Case {
        const char* property;
        Variant value;
        int32_t code;
    };
    // 70000 is beyond the 16-bit range (at most 32767). "\xc3\x28" is not valid UTF-8, because its
    // second byte is not a continuation byte, so it fails as input text. A string array fits no
    // scalar property.
    const Case cases[] = {
        {"ii_accessoption", Variant("abc"), HD_E_PROP_SET},
        {"ii_accessoption", Variant(int32_t{70000}), HD_E_PROP_SET},
        {"ii_accessoption", Variant::null(), HD_E_PROP_SET},
        {"is_title", Variant::null(), HD_E_PROP_SET},
        {"is_title", Variant("\xc3\x28"), HD_E_PROP_TEXT_IN},
        {"il_calls", Variant(std::vector<std::string>{"a"}), HD_E_PROP_SET},
    };
    for (const auto& c : cases) EXPECT_EQ(page.put(c.property, c.value), c.code) << c.property;
    EXPECT_EQ(call(page, "is_title"), "title");
    EXPECT_EQ(call(page, "ii_accessoption"), "0");
    // After of_corrupt_title, reading is_title fails with HD_E_PROP_TEXT_OUT and leaves v as it
    // was.
    EXPECT_EQ(call(page, "of_corrupt_title"), "1");
    Variant v("kept");
    EXPECT_EQ(page.get("is_title", v), HD_E_PROP_TEXT_OUT);
    EXPECT_EQ(v.to_display(), "kept");
}

// of_types takes int16, int32, uint32, double, bool and datetime, and prints them separated by
// spaces. Each row passes other types or text and expects either the printed values or the failure
// text.
TEST(Conversions, ArgumentsAreCoercedToTheDeclaredTypes) {
    Component page = make("Pelto.t_page");
    platform::DateTime dt{{2006, 8, 23}, {14, 5, 9}};
    struct Case {
        std::vector<Variant> a;
        std::string want;
    };
    const std::string ok = "1 2 3 1.5 true 2006-08-23 14:05:09";
    // The rows trace the coercions. Doubles go to integers (2.4 gives 2). Text "TRUE" and a
    // long-form date parse. Empty variants become 0 and false, "4000000000" fits uint32, and "0"
    // is false. Failures are 40000 overflowing int16, "abc", -1 for an unsigned parameter,
    // trailing text in "1.5x", "maybe", 30 February, null, and an array.
    const Case cases[] = {
        {{int16_t{1}, int32_t{2}, uint32_t{3}, 1.5, true, dt}, ok},
        {{"1", "2", "3", "1.5", "true", "2006-08-23 14:05:09"}, ok},
        {{1.0, 2.4, int16_t{3}, int32_t{3} , "TRUE", "August 23, 2006 14:05:09"}, "1 2 3 3 true 2006-08-23 14:05:09"},
        {{Variant(), Variant(), Variant(), Variant(), Variant(), dt}, "0 0 0 0 false 2006-08-23 14:05:09"},
        {{"1", "2", "4000000000", "-0.5", "0", dt}, "1 2 4000000000 -0.5 false 2006-08-23 14:05:09"},
        {{int32_t{40000}, 2, 3, 1.5, true, dt}, "failure -8403"},
        {{1, "abc", 3, 1.5, true, dt}, "failure -8403"},
        {{1, 2, -1, 1.5, true, dt}, "failure -8403"},
        {{1, 2, 3, "1.5x", true, dt}, "failure -8403"},
        {{1, 2, 3, 1.5, "maybe", dt}, "failure -8403"},
        {{1, 2, 3, 1.5, true, "2006-02-30"}, "failure -8403"},
        {{1, 2, 3, 1.5, true, Variant::null()}, "failure -8403"},
        {{1, 2, 3, Variant(std::vector<std::string>{"x"}), true, dt}, "failure -8403"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(page, "of_types", c.a), c.want);
    // Numbers and booleans passed for text.
    EXPECT_EQ(call(page, "of_echo", args({int32_t{42}})), "42");
    EXPECT_EQ(call(page, "of_echo", args({2.5})), "2.5");
    EXPECT_EQ(call(page, "of_echo", args({false})), "false");
    // A well-formed multi-byte UTF-8 sequence comes back unchanged. The same sequence with its
    // last byte cut off fails conversion.
    EXPECT_EQ(call(page, "of_echo", args({"\xe2\x82\xac"})), "\xe2\x82\xac");
    EXPECT_EQ(call(page, "of_echo", args({"\xe2\x82"})), "failure -8403");
    // Dates cross as dates.
    Variant next;
    auto d = args({"2006-08-23"});
    // The text argument is converted to the date parameter. The result comes back typed as a date,
    // one day later.
    ASSERT_EQ(page.call("of_next_day", d, &next), 0);
    EXPECT_EQ(next.type(), HD_VT_DATE);
    EXPECT_EQ(next.to_display(), "2006-08-24");
    // A member declared "any" takes and gives values as they are.
    Variant any;
    // An "any" parameter accepts null without the null-text failure, and returns it as null.
    auto n = args({Variant::null()});
    ASSERT_EQ(page.call("of_any", n, &any), 0);
    EXPECT_TRUE(any.is_null());
}

// of_swap returns 1, and its two by-reference text parameters are written back into the caller's
// variants, swapped.
TEST(Conversions, ByReferenceArgumentsAreCopiedBack) {
    Component page = make("Pelto.t_page");
    auto a = args({"left", "right"});
    Variant result;
    ASSERT_EQ(page.call("of_swap", a, &result), 0);
    EXPECT_EQ(result.integer(), 1);
    EXPECT_EQ(a[0].to_display(), "right");
    EXPECT_EQ(a[1].to_display(), "left");
    // A by-reference array, and a by-reference value given in another type.
    auto s = args({"xyz", Variant()});
    ASSERT_EQ(page.call("of_split", s, &result), 0);
    EXPECT_EQ(s[1].strings(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(result.strings(), (std::vector<std::string>{"x", "y", "z"}));
    // A value that cannot be converted back.
    auto bad = args({"ok"});
    EXPECT_EQ(page.call("of_bad_byref", bad, &result), HD_E_BYREF_CONVERT);
}

// A text result whose pointer is null reaches the caller as an empty string that is still typed as
// text, so callers never see a null text.
TEST(Results, NullTextBecomesEmptyAndBadTextFails) {
    Component page = make("Pelto.t_page");
    Variant r("kept");
    ASSERT_EQ(page.call("of_null_text", {}, &r), 0);
    EXPECT_EQ(r.type(), HD_VT_STR);
    EXPECT_EQ(r.text(), "");
    // Results declared as able to be null cross as null; their values as usual.
    struct Case {
        const char* member;
        bool null;
        int type;
        std::string shown;
    } cases[] = {
        {"of_maybe_long", true, HD_VT_NULL, ""},   {"of_maybe_long", false, HD_VT_I4, "7"},
        {"of_maybe_text", true, HD_VT_STR, ""},    {"of_maybe_text", false, HD_VT_STR, ""},
    };
    // Each nullable member takes one boolean asking for a null result. For of_maybe_text the null
    // case still has text type yet reports is_null, so callers must test is_null rather than the
    // type.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + (c.null ? " null" : " value"));
        std::vector<Variant> flag = {Variant(c.null)};
        ASSERT_EQ(page.call(c.member, flag, &r), 0);
        EXPECT_EQ(r.type(), c.type);
        EXPECT_EQ(r.is_null(), c.null);
        if (!c.null) {
            EXPECT_EQ(r.to_display(), c.shown);
        }
    }
    r = Variant("kept");
    // A result that cannot be returned as text fails with HD_E_RESULT_TEXT, and the caller's
    // variant is left untouched.
    EXPECT_EQ(page.call("of_bad_text", {}, &r), HD_E_RESULT_TEXT);
    EXPECT_EQ(r.to_display(), "kept");
    // A caller that does not want the result.
    auto a = args({"x"});
    // A null result pointer is allowed; the call still runs and succeeds.
    EXPECT_EQ(page.call("of_echo", a, nullptr), 0);
}

// A thrown exception fails the call with HD_E_CALL and an allocation failure with HD_E_NO_MEMORY.
// Neither writes the result, and the object keeps answering afterwards.
TEST(Results, ExceptionsFailTheCallAndLeaveTheObjectUsable) {
    Component page = make("Pelto.t_page");
    Variant r("kept");
    auto a = args({"boom"});
    EXPECT_EQ(page.call("of_throw", a, &r), HD_E_CALL);
    EXPECT_EQ(r.to_display(), "kept");
    EXPECT_EQ(page.call("of_bad_alloc", {}, &r), HD_E_NO_MEMORY);
    EXPECT_EQ(call(page, "of_echo", args({"still here"})), "still here");
    EXPECT_EQ(call(page, "of_count"), "1");
}

// After the last release, every entry point used with that handle returns HD_E_NO_OBJECT instead
// of touching freed memory. The zero handle and the all-ones handle get the same code.
TEST(Lifetime, CallsAfterReleaseFailWithNoObject) {
    Component page = make("Pelto.t_page");
    const auto* api = page.api();
    hd_object h = page.handle();
    // add_ref and release return the new count. The Component holds one reference, so the counts
    // are 2 and then 1.
    EXPECT_EQ(api->add_ref(h), 2);
    EXPECT_EQ(api->release(h), 1);
    // Drops the last reference, which frees the object.
    page.reset();
    Variant r;
    int32_t id = 0;
    EXPECT_EQ(api->invoke(h, 9, HD_INVOKE_METHOD, nullptr, 0, r.raw()), HD_E_NO_OBJECT);
    EXPECT_EQ(api->get_ids_of_names(h, "of_echo", &id), HD_E_NO_OBJECT);
    EXPECT_EQ(api->release(h), HD_E_NO_OBJECT);
    EXPECT_EQ(api->add_ref(h), HD_E_NO_OBJECT);
    EXPECT_EQ(api->invoke(0, 1, HD_INVOKE_METHOD, nullptr, 0, nullptr), HD_E_NO_OBJECT);
    EXPECT_EQ(api->invoke(~0ULL, 1, HD_INVOKE_METHOD, nullptr, 0, nullptr), HD_E_NO_OBJECT);
    // A new component in the same slot does not revive the old handle.
    Component again = make("Pelto.t_page");
    EXPECT_EQ(api->invoke(h, 9, HD_INVOKE_METHOD, nullptr, 0, nullptr), HD_E_NO_OBJECT);
}

// Object results cross as dispatch variants, and adopt wraps them in a Component. The child
// reached by method and by property is the same object, and a child keeps its page alive. A
// dispatch built on another library's vtable is refused, and an empty variant reaches the callee
// as no object.
TEST(Lifetime, ObjectReferencesCrossAsComponents) {
    Component page = make("Pelto.t_page");
    Variant child_ref;
    ASSERT_EQ(page.call("of_child", {}, &child_ref), 0);
    ASSERT_EQ(child_ref.type(), HD_VT_DISPATCH);
    // Passing the reference back hands the same object to the callee.
    auto a = args({child_ref});
    // The child is passed back as an argument; 5 is its value before the write below.
    EXPECT_EQ(call(page, "of_child_value", a), "5");
    Component child = page.adopt(child_ref);
    ASSERT_TRUE(child);
    EXPECT_STREQ(child.type_info()->class_name, "t_child");
    EXPECT_EQ(child.put("il_value", Variant(8)), 0);
    // An object property gives the same object.
    Variant prop;
    ASSERT_EQ(page.get("iv_child", prop), 0);
    Component via_property = page.adopt(prop);
    // The 8 written through child is read back through the property, which shows both name one
    // object.
    EXPECT_EQ(call(via_property, "il_value"), "8");
    // iv_child is read-only, as its writable flag in the member table says.
    EXPECT_EQ(page.put("iv_child", Variant()), HD_E_PROP_ASSIGN);
    // The borrowed object keeps the page alive.
    page.reset();
    EXPECT_EQ(call(child, "of_value"), "8");
    child.reset();
    via_property.reset();

    Component page2 = make("Pelto.t_page");
    Variant owned;
    auto nine = args({int32_t{9}});
    // of_new_child creates a child holding the given value. It keeps working after its page is
    // released.
    ASSERT_EQ(page2.call("of_new_child", nine, &owned), 0);
    Component own = page2.adopt(owned);
    page2.reset();
    EXPECT_EQ(call(own, "of_value"), "9");
    // An object of another library is not accepted.
    Component second = make("Pelto.t_second");
    Component page3 = make("Pelto.t_page");
    hd_variant d{};
    d.type = HD_VT_DISPATCH;
    // Built from the second library's entry points, so the dispatch carries another library's
    // functions. Being static, it outlives the call that reads it through d.
    static const hd_dispatch_vtable other{second.api()->add_ref, second.api()->release,
                                          second.api()->get_ids_of_names, second.api()->invoke};
    d.u.disp.vt = &other;
    d.u.disp.obj = second.handle();
    int32_t id = 0;
    ASSERT_EQ(page3.dispid("of_child_value", id), 0);
    EXPECT_EQ(page3.api()->invoke(page3.handle(), id, HD_INVOKE_METHOD, &d, 1, nullptr), HD_E_ARG_CONVERT);
    // No object at all.
    auto none = args({Variant()});
    // With no object, of_child_value returns -1 instead of failing the call.
    EXPECT_EQ(call(page3, "of_child_value", none), "-1");
}

// Every listed interface name, including the page's own iid, yields the same handle with a
// reference added. An unsupported name yields HD_E_NOINTERFACE and a zero output. Only type-info
// index 0 exists, and it is the page's own type info.
TEST(Interfaces, QueryInterfaceAndTypeInfo) {
    Component page = make("Pelto.t_page");
    const auto* api = page.api();
    const hd_type_info* t = page.type_info();
    for (const char* iid : {"IUnknown", "IDispatch", "It_page", t->iid, "{00020400-0000-0000-C000-000000000046}",
                            "IObjectControl"}) {
        hd_object out = 0;
        EXPECT_EQ(api->query_interface(page.handle(), iid, &out), 0) << iid;
        EXPECT_EQ(out, page.handle());
        // Balances the reference that query_interface added.
        api->release(out);
    }
    hd_object out = 0;
    EXPECT_EQ(api->query_interface(page.handle(), "IPersist", &out), HD_E_NOINTERFACE);
    EXPECT_EQ(out, 0u);
    const hd_type_info* info = nullptr;
    EXPECT_EQ(api->type_info(page.handle(), 1, &info), HD_DISP_E_BADINDEX);
    EXPECT_EQ(api->type_info(page.handle(), 0, &info), 0);
    EXPECT_EQ(info, t);
}

// The page accepts activate, deactivate and can-be-pooled, and answers 0 to the last. It refuses
// control code 99 with HD_E_INVALIDARG. The control component's txn_calls rises by exactly 2
// across these calls.
TEST(Interfaces, ObjectControlEvents) {
    Component control = make("Pelto.t_control");
    Component page = make("Pelto.t_page");
    int32_t before = std::stoi(call(control, "txn_calls"));
    EXPECT_EQ(page.control(HD_CONTROL_ACTIVATE), 0);
    EXPECT_EQ(page.control(HD_CONTROL_DEACTIVATE), 0);
    int32_t answer = -5;
    // Preset to -5 so that the written answer of 0 is visible.
    EXPECT_EQ(page.control(HD_CONTROL_CAN_BE_POOLED, &answer), 0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(page.control(99), HD_E_INVALIDARG);
    EXPECT_EQ(call(page, "of_events"), "11");
    EXPECT_EQ(std::stoi(call(control, "txn_calls")), before + 2);
}

// Looking up the class object by clsid and by class name gives the same factory. create_instance
// with a non-null outer object refuses aggregation and leaves obj at 0.
TEST(Factories, ClassObjectsAndCreationCodes) {
    Component page = make("Pelto.t_page");
    const auto* api = page.api();
    const hd_factory* f = nullptr;
    EXPECT_EQ(api->class_object(page.type_info()->clsid, &f), 0);
    const hd_factory* by_name = nullptr;
    EXPECT_EQ(api->class_object("t_page", &by_name), 0);
    EXPECT_EQ(f, by_name);
    hd_object obj = 0;
    // Used only to pass a non-null outer pointer.
    int dummy = 0;
    EXPECT_EQ(api->create_instance(f, &dummy, &obj), HD_CLASS_E_NOAGGREGATION);
    EXPECT_EQ(obj, 0u);
    // Classes of another library, unknown names, a class handed out only by reference.
    Component second = make("Pelto.t_second");
    EXPECT_EQ(api->class_object(second.type_info()->clsid, &f), HD_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(api->class_object("Pelto.t_second", &f), HD_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(api->class_object("t_child", &f), HD_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(api->class_object("", &f), HD_CLASS_E_CLASSNOTAVAILABLE);
    // A factory pointer of another library is refused without being read.
    const hd_factory* other = nullptr;
    ASSERT_EQ(second.api()->class_object("t_second", &other), 0);
    EXPECT_EQ(api->create_instance(other, nullptr, &obj), HD_CLASS_E_CLASSNOTAVAILABLE);

    Component c;
    // Creation fails with HD_E_CREATE_OBJECT for both classes, and c stays empty.
    EXPECT_EQ(hdtest::client().create("Pelto.t_broken", c), HD_E_CREATE_OBJECT);
    EXPECT_EQ(hdtest::client().create("Pelto.t_nofactory", c), HD_E_CREATE_OBJECT);
    EXPECT_FALSE(c);
    // Failed creations leave the library working.
    EXPECT_EQ(call(page, "of_echo", args({"x"})), "x");
}

// The library describes itself: its names, and its classes in the order the registry test also
// writes them. Class 0 is the very type info the page returns.
TEST(Factories, LibraryDescription) {
    Component page = make("Pelto.t_page");
    const hd_library_info* info = nullptr;
    ASSERT_EQ(page.api()->library(&info), 0);
    EXPECT_STREQ(info->name, "hdtest_a");
    EXPECT_STREQ(info->app_name, "hdcalls");
    EXPECT_STREQ(info->help_string, "Calvora Pelliton - hdtest_a.dll");
    EXPECT_STRNE(info->libid, info->appid);
    ASSERT_EQ(info->nclasses, 5u);
    const char* order[] = {"t_page", "t_plain", "t_broken", "t_nofactory", "t_control"};
    for (uint32_t i = 0; i < info->nclasses; ++i) EXPECT_STREQ(info->classes[i]->class_name, order[i]);
    EXPECT_EQ(info->classes[0], page.type_info());
}

// can_unload_now returns HD_S_FALSE while a component is alive or a lock_server lock is held, and
// HD_S_OK once neither is left. The inner scope ends the page's life.
TEST(Factories, UnloadOnlyWithoutComponentsAndLocks) {
    const platform::automation::LibraryApi* api = nullptr;
    {
        Component page = make("Pelto.t_page");
        api = page.api();
        EXPECT_EQ(api->can_unload_now(), HD_S_FALSE);
    }
    EXPECT_EQ(api->can_unload_now(), HD_S_OK);
    const hd_factory* f = nullptr;
    // class_object also accepts the programmatic name, not only the class name or clsid.
    ASSERT_EQ(api->class_object("Pelto.t_page", &f), 0);
    EXPECT_EQ(api->lock_server(f, 1), 0);
    EXPECT_EQ(api->can_unload_now(), HD_S_FALSE);
    EXPECT_EQ(api->lock_server(f, 0), 0);
    EXPECT_EQ(api->can_unload_now(), HD_S_OK);
}

}  // namespace
