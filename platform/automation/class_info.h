// The description of one exposed class: its names and identifiers, and its
// members in interface order with their DISPIDs and typed entry points.
// Classes declare their members once with ClassBuilder:
//
//   auto info = ClassBuilder<nv_page>("nv_page")
//       .inherit<nv_base>(base_info())         // base members, base order
//       .property("il_row", &nv_page::il_row)   // read/write
//       .method("onetripex", &nv_page::onetripex, {"as_objectname", ...})
//       .build();
//
// Member order (DISPIDs 1, 2, ...): inherited properties (optional ones only
// where the class opts in), own properties; own methods that override a
// base method, in the base's order; added methods in declaration order;
// inherited methods not overridden, in the base's order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/automation/abi.h"
#include "platform/automation/convert.h"
#include "platform/automation/object.h"

namespace platform::automation {
class ClassInfo;
}

// The factory handle of the C interface is the class description itself.
struct hd_factory {
    const platform::automation::ClassInfo* cls;
};

namespace platform::automation {

struct ParamInfo {
    std::string name;
    uint16_t type = HD_T_ANY;
    bool byref = false;
};

// Entry points of one member. A method's thunk converts args (its arity is
// checked before), calls, copies by-reference values back into args and
// writes *result (when not null); each returns 0 or a failure code.
using MethodThunk = std::function<int32_t(Object& self, hd_variant* args, hd_variant* result)>;
using GetThunk = std::function<int32_t(Object& self, hd_variant& out)>;
using PutThunk = std::function<int32_t(Object& self, const hd_variant& in)>;

struct Member {
    std::string name;
    uint16_t kind = HD_MEMBER_METHOD;
    uint16_t type = HD_T_VOID;  // property type or result type
    std::vector<ParamInfo> params;
    MethodThunk call;
    GetThunk get;  // properties: null when not readable
    PutThunk put;  // properties: null for constants
    bool optional = false;  // inherited only by classes that opt in
    int32_t dispid = 0;
};

struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
};
struct NoCaseEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

class ClassInfo {
public:
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const std::string& name() const { return name_; }
    const std::string& progid() const { return progid_; }
    const std::string& versioned_progid() const { return versioned_progid_; }
    const std::string& coclass() const { return coclass_; }
    const std::string& interface_name() const { return interface_; }
    const std::string& clsid() const { return clsid_; }
    const std::string& iid() const { return iid_; }
    bool creatable() const { return creatable_; }
    // Every fault found while building; empty when the class is sound.
    const std::string& error() const { return error_; }

    const std::vector<Member>& members() const { return members_; }
    // Case-insensitive lookup by name; nullptr when none.
    const Member* find(std::string_view name) const;
    const Member* member(int32_t dispid) const {
        return dispid >= 1 && static_cast<size_t>(dispid) <= members_.size()
                   ? &members_[static_cast<size_t>(dispid) - 1]
                   : nullptr;
    }

    bool has_factory() const { return static_cast<bool>(factory_); }
    // Runs the constructor; may throw.
    std::unique_ptr<Object> create() const { return factory_(); }
    std::type_index type() const { return type_; }

    const hd_type_info& type_info() const { return view_; }
    const hd_factory* factory_handle() const { return &handle_; }

private:
    friend class ClassBuilderBase;
    explicit ClassInfo(std::type_index type) : type_(type) {}
    void build_view();

    std::string name_, progid_, versioned_progid_, coclass_, interface_, clsid_, iid_;
    bool creatable_ = true;
    std::string error_;
    std::vector<Member> members_;
    std::unordered_map<std::string, int32_t, NoCaseHash, NoCaseEq> index_;
    std::function<std::unique_ptr<Object>()> factory_;
    std::type_index type_;
    std::vector<std::vector<hd_param_info>> view_params_;
    std::vector<hd_member_info> view_members_;
    hd_type_info view_{};
    hd_factory handle_{this};
};

namespace detail {

template <class T> using storage_t = std::remove_cvref_t<T>;
template <class T>
inline constexpr bool is_byref_v =
    std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;

int32_t in_code(Conv c);        // argument conversion failure -> code
int32_t byref_code(Conv c);     // copy-back failure -> code
int32_t result_code(Conv c);    // result conversion failure -> code
int32_t get_code(Conv c);       // property read failure -> code
int32_t put_code(Conv c);       // property write failure -> code

template <class T>
decltype(auto) pass(storage_t<T>& s) {
    if constexpr (std::is_lvalue_reference_v<T>) return (s);
    else return std::move(s);
}

template <class A>
int32_t copy_back(storage_t<A>& s, hd_variant& arg) {
    if constexpr (is_byref_v<A>) {
        hd_variant tmp{};
        if (Conv c = out_value(s, tmp); c != Conv::Ok) return byref_code(c);
        clear(arg);
        arg = tmp;
    }
    return 0;
}

template <class Self, class R, class... A, class Inv, size_t... I>
int32_t run(Inv& inv, Object& obj, hd_variant* args, hd_variant* result,
            std::index_sequence<I...>) {
    std::tuple<storage_t<A>...> st;
    int32_t rc = 0;
    ((rc == 0 ? (rc = in_code(in_value(args[I], std::get<I>(st)))) : 0), ...);
    if (rc != 0) return rc;
    Self& self = static_cast<Self&>(obj);
    using Ret = std::conditional_t<std::is_void_v<R>, char, storage_t<R>>;
    std::optional<Ret> ret;
    try {
        if constexpr (std::is_void_v<R>) std::invoke(inv, self, pass<A>(std::get<I>(st))...);
        else ret.emplace(std::invoke(inv, self, pass<A>(std::get<I>(st))...));
    } catch (const std::bad_alloc&) {
        return HD_E_NO_MEMORY;
    } catch (...) {
        return HD_E_CALL;
    }
    ((rc == 0 ? (rc = copy_back<A>(std::get<I>(st), args[I])) : 0), ...);
    if (rc != 0) return rc;
    if constexpr (!std::is_void_v<R>) {
        if (result) {
            hd_variant tmp{};
            if (Conv c = out_value(*ret, tmp); c != Conv::Ok) return result_code(c);
            clear(*result);
            *result = tmp;
        }
    }
    return 0;
}

template <class Self, class R, class... A, class Inv>
MethodThunk make_thunk(Inv inv) {
    static_assert(std::is_base_of_v<Object, std::remove_const_t<Self>>,
                  "members must belong to a class derived from Object");
    return [inv](Object& obj, hd_variant* args, hd_variant* result) mutable -> int32_t {
        return run<Self, R, A...>(inv, obj, args, result, std::index_sequence_for<A...>{});
    };
}

template <class... A>
std::vector<ParamInfo> param_infos(const std::vector<std::string>& names) {
    std::vector<ParamInfo> out;
    size_t i = 0;
    ((out.push_back(ParamInfo{i < names.size() ? names[i] : std::string(),
                              type_code<storage_t<A>>::value, is_byref_v<A>}),
      ++i),
     ...);
    return out;
}

// Signature of a callable whose first parameter is the object.
template <class F> struct callable : callable<decltype(&F::operator())> {};
template <class R, class L, class S, class... A>
struct callable<R (L::*)(S&, A...) const> {
    using result = R;
    using self = S;
    template <class Inv> static MethodThunk thunk(Inv inv) { return make_thunk<S, R, A...>(inv); }
    static std::vector<ParamInfo> params(const std::vector<std::string>& n) { return param_infos<A...>(n); }
    static constexpr size_t arity = sizeof...(A);
};
template <class R, class L, class S, class... A>
struct callable<R (L::*)(S&, A...)> : callable<R (L::*)(S&, A...) const> {};

}  // namespace detail

class ClassBuilderBase {
public:
    ClassBuilderBase(const ClassBuilderBase&) = delete;
    ClassBuilderBase& operator=(const ClassBuilderBase&) = delete;

protected:
    ClassBuilderBase(std::string name, std::type_index type);
    ~ClassBuilderBase();
    void set_base(const ClassInfo& base, std::type_index expected);
    void opt_in(std::string name) { opted_.push_back(std::move(name)); }
    void add(Member m, size_t arity, size_t names);
    void set_factory(std::function<std::unique_ptr<Object>()> f) { factory_ = std::move(f); }
    void set_not_creatable() { creatable_ = false; }
    std::unique_ptr<ClassInfo> finish();

private:
    void assemble(ClassInfo& info);
    std::string name_;
    std::type_index type_;
    const ClassInfo* base_ = nullptr;
    std::vector<std::string> opted_;
    std::vector<Member> own_;
    std::function<std::unique_ptr<Object>()> factory_;
    bool creatable_ = true;
    std::vector<std::string> errors_;
};

template <class C>
class ClassBuilder : public ClassBuilderBase {
    static_assert(std::is_base_of_v<Object, C>, "exposed classes derive from Object");

public:
    explicit ClassBuilder(std::string name) : ClassBuilderBase(std::move(name), typeid(C)) {
        if constexpr (std::is_default_constructible_v<C>)
            set_factory([] { return std::unique_ptr<Object>(std::make_unique<C>()); });
    }

    // Takes the members of base, which describes class B.
    template <class B>
    ClassBuilder& inherit(const ClassInfo& base) {
        static_assert(std::is_base_of_v<B, C>, "the base description must describe a base class");
        set_base(base, typeid(B));
        return *this;
    }
    // Includes the base's optional property name (a variable this class gives
    // an initial value of its own).
    ClassBuilder& with_inherited(std::string name) {
        opt_in(std::move(name));
        return *this;
    }

    // A public instance variable: read and write.
    template <class T, class K>
    ClassBuilder& property(std::string name, T K::*member) {
        return add_property(std::move(name), member, false);
    }
    // A variable that descendants expose only when they opt in.
    template <class T, class K>
    ClassBuilder& optional_property(std::string name, T K::*member) {
        return add_property(std::move(name), member, true);
    }
    // A property through accessors; set may be nullptr for read-only.
    template <class Get, class Set>
    ClassBuilder& property_fn(std::string name, Get get, Set set) {
        using T = detail::storage_t<std::invoke_result_t<Get, C&>>;
        Member m;
        m.name = std::move(name);
        m.kind = HD_MEMBER_PROPERTY;
        m.type = type_code<T>::value;
        m.get = [get](Object& o, hd_variant& out) -> int32_t {
            T v = get(static_cast<C&>(o));
            Conv c = out_value(v, out);
            return c == Conv::Ok ? 0 : detail::get_code(c);
        };
        if constexpr (!std::is_null_pointer_v<Set>) {
            m.put = [set](Object& o, const hd_variant& in) -> int32_t {
                T v{};
                Conv c = in_value(in, v);
                if (c != Conv::Ok) return detail::put_code(c);
                set(static_cast<C&>(o), std::move(v));
                return 0;
            };
        }
        add(std::move(m), 0, 0);
        return *this;
    }
    // A constant: read-only.
    template <class T>
    ClassBuilder& constant(std::string name, T value) {
        Member m;
        m.name = std::move(name);
        m.kind = HD_MEMBER_PROPERTY;
        m.type = type_code<T>::value;
        m.get = [value](Object&, hd_variant& out) -> int32_t {
            Conv c = out_value(value, out);
            return c == Conv::Ok ? 0 : detail::get_code(c);
        };
        add(std::move(m), 0, 0);
        return *this;
    }

    // A public function: a member function of C (or of a base of C), or a
    // callable taking C& first. params names every argument.
    template <class R, class K, class... A>
    ClassBuilder& method(std::string name, R (K::*fn)(A...), std::vector<std::string> params = {}) {
        static_assert(std::is_base_of_v<K, C>);
        return add_method<K, R, A...>(std::move(name), fn, std::move(params));
    }
    template <class R, class K, class... A>
    ClassBuilder& method(std::string name, R (K::*fn)(A...) const,
                         std::vector<std::string> params = {}) {
        static_assert(std::is_base_of_v<K, C>);
        return add_method<const K, R, A...>(std::move(name), fn, std::move(params));
    }
    template <class F>
    ClassBuilder& method(std::string name, F fn, std::vector<std::string> params = {}) {
        using Sig = detail::callable<F>;
        static_assert(std::is_base_of_v<std::remove_const_t<typename Sig::self>, C> ||
                      std::is_same_v<std::remove_const_t<typename Sig::self>, C>);
        Member m;
        m.name = std::move(name);
        m.kind = HD_MEMBER_METHOD;
        m.type = type_code<detail::storage_t<typename Sig::result>>::value;
        m.params = Sig::params(params);
        m.call = Sig::thunk(fn);
        add(std::move(m), Sig::arity, params.size());
        return *this;
    }

    // Overrides the default factory (default construction).
    ClassBuilder& factory(std::function<std::unique_ptr<C>()> make) {
        set_factory([make] { return std::unique_ptr<Object>(make()); });
        return *this;
    }
    // A base or a class handed out only as an object reference.
    ClassBuilder& not_creatable() {
        set_not_creatable();
        return *this;
    }

    std::unique_ptr<ClassInfo> build() { return finish(); }

private:
    template <class T, class K>
    ClassBuilder& add_property(std::string name, T K::*member, bool optional) {
        static_assert(std::is_base_of_v<K, C>);
        static_assert(!std::is_same_v<T, Dispatch>, "object properties use property_fn");
        Member m;
        m.name = std::move(name);
        m.kind = HD_MEMBER_PROPERTY;
        m.type = type_code<T>::value;
        m.optional = optional;
        m.get = [member](Object& o, hd_variant& out) -> int32_t {
            Conv c = out_value(static_cast<K&>(o).*member, out);
            return c == Conv::Ok ? 0 : detail::get_code(c);
        };
        m.put = [member](Object& o, const hd_variant& in) -> int32_t {
            T v{};
            Conv c = in_value(in, v);
            if (c != Conv::Ok) return detail::put_code(c);
            static_cast<K&>(o).*member = std::move(v);
            return 0;
        };
        add(std::move(m), 0, 0);
        return *this;
    }

    template <class Self, class R, class... A, class Fn>
    ClassBuilder& add_method(std::string name, Fn fn, std::vector<std::string> params) {
        Member m;
        m.name = std::move(name);
        m.kind = HD_MEMBER_METHOD;
        m.type = type_code<detail::storage_t<R>>::value;
        m.params = detail::param_infos<A...>(params);
        m.call = detail::make_thunk<Self, R, A...>(fn);
        add(std::move(m), sizeof...(A), params.size());
        return *this;
    }
};

}  // namespace platform::automation
