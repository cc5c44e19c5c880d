/*
 * Builds class descriptions. ClassBuilderBase gathers own members and every fault it finds, and
 * finish() then names the class and derives its identifiers. It merges base and own members into
 * interface order, numbers them as DISPIDs, indexes them by name without regard to case and builds
 * the C view. Faults never stop a build; they are joined into ClassInfo::error(). The detail
 * functions turn a conversion failure into the status code for the context it arose in.
 */
#include "platform/automation/class_info.h"

#include "platform/automation/guid.h"
#include "platform/text.h"

namespace platform::automation {

namespace {

// A name is accepted only when text::is_identifier holds and it is at most 128 characters long.
bool identifier(std::string_view s) { return s.size() <= 128 && text::is_identifier(s); }

// Linear search for the first member of the given kind whose name matches ignoring case, so a
// property never matches a method of the same name; nullptr when none.
const Member* find_in(const std::vector<Member>& v, std::string_view name, uint16_t kind) {
    for (const auto& m : v)
        if (m.kind == kind && NoCaseEq{}(m.name, name)) return &m;
    return nullptr;
}

}  // namespace

// FNV-1a over the lower-cased bytes, so names that NoCaseEq calls equal ("Row" and "ROW") hash
// alike, as the index_ map requires.
size_t NoCaseHash::operator()(std::string_view s) const noexcept {
    size_t h = 0xcbf29ce484222325ULL;
    for (char c : s) {
        h ^= static_cast<unsigned char>(text::lower_char(c));
        h *= 0x100000001b3ULL;
    }
    return h;
}

bool NoCaseEq::operator()(std::string_view a, std::string_view b) const noexcept {
    return text::iequals(a, b);
}

// index_ maps names to DISPIDs, which start at 1, so DISPID 3 is members_[2].
const Member* ClassInfo::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &members_[static_cast<size_t>(it->second) - 1];
}

// The C view holds c_str() and data() pointers into this object's strings and vectors. It must
// therefore be built after members_ is final, and those containers must not change afterwards.
// Parameter arrays are filled in a first loop so the second loop takes their data() pointers once
// they stop growing.
void ClassInfo::build_view() {
    view_params_.clear();
    view_members_.clear();
    view_params_.reserve(members_.size());
    for (const auto& m : members_) {
        auto& ps = view_params_.emplace_back();
        for (const auto& p : m.params) ps.push_back(hd_param_info{p.name.c_str(), p.type, p.byref});
    }
    for (size_t i = 0; i < members_.size(); ++i) {
        const auto& m = members_[i];
        hd_member_info mi{};
        mi.dispid = m.dispid;
        mi.name = m.name.c_str();
        mi.kind = m.kind;
        mi.type = m.type;
        // Methods report neither readable nor writable; a property is readable only with a get
        // thunk and writable only with a put thunk.
        mi.readable = m.kind == HD_MEMBER_PROPERTY && m.get ? 1 : 0;
        mi.writable = m.kind == HD_MEMBER_PROPERTY && m.put ? 1 : 0;
        mi.nparams = static_cast<uint32_t>(view_params_[i].size());
        mi.params = view_params_[i].data();
        view_members_.push_back(mi);
    }
    view_.class_name = name_.c_str();
    view_.progid = progid_.c_str();
    view_.versioned_progid = versioned_progid_.c_str();
    view_.coclass = coclass_.c_str();
    view_.interface_name = interface_.c_str();
    view_.clsid = clsid_.c_str();
    view_.iid = iid_.c_str();
    view_.nmembers = static_cast<uint32_t>(view_members_.size());
    view_.members = view_members_.data();
}

namespace detail {

// Every failure other than NoMemory, bad text included, becomes HD_E_ARG_CONVERT.
int32_t in_code(Conv c) {
    switch (c) {
        case Conv::Ok: return 0;
        case Conv::NoMemory: return HD_E_NO_MEMORY;
        default: return HD_E_ARG_CONVERT;
    }
}
// Each context below keeps its own code for invalid text and a general code for any other failure.
int32_t byref_code(Conv c) {
    switch (c) {
        case Conv::Ok: return 0;
        case Conv::NoMemory: return HD_E_NO_MEMORY;
        case Conv::BadText: return HD_E_BYREF_CONVERT;
        default: return HD_E_BYREF_READ;
    }
}
int32_t result_code(Conv c) {
    switch (c) {
        case Conv::Ok: return 0;
        case Conv::NoMemory: return HD_E_NO_MEMORY;
        case Conv::BadText: return HD_E_RESULT_TEXT;
        default: return HD_E_RESULT;
    }
}
int32_t get_code(Conv c) {
    switch (c) {
        case Conv::Ok: return 0;
        case Conv::NoMemory: return HD_E_NO_MEMORY;
        case Conv::BadText: return HD_E_PROP_TEXT_OUT;
        default: return HD_E_PROP_READ;
    }
}
int32_t put_code(Conv c) {
    switch (c) {
        case Conv::Ok: return 0;
        case Conv::NoMemory: return HD_E_NO_MEMORY;
        case Conv::BadText: return HD_E_PROP_TEXT_IN;
        default: return HD_E_PROP_SET;
    }
}

}  // namespace detail

ClassBuilderBase::ClassBuilderBase(std::string name, std::type_index type)
    : name_(std::move(name)), type_(type) {
    // A bad class name is recorded as a fault rather than thrown, and the build goes on.
    if (!identifier(name_)) errors_.push_back("class name \"" + name_ + "\" is not an identifier");
}

ClassBuilderBase::~ClassBuilderBase() = default;

// base_ is set even when faults are recorded, so assembly still proceeds; a second call replaces
// the first base.
void ClassBuilderBase::set_base(const ClassInfo& base, std::type_index expected) {
    if (base_) errors_.push_back("a second base class was given");
    if (base.type() != expected)
        errors_.push_back("the description of \"" + base.name() + "\" does not describe the declared base type");
    if (!base.error().empty()) errors_.push_back("base \"" + base.name() + "\": " + base.error());
    base_ = &base;
}

// The member is stored even when a check fails. Duplicates are found by comparing names ignoring
// case, but only against this class's own declarations.
void ClassBuilderBase::add(Member m, size_t arity, size_t names) {
    if (!identifier(m.name)) errors_.push_back("member name \"" + m.name + "\" is not an identifier");
    if (m.kind == HD_MEMBER_METHOD && arity != names)
        errors_.push_back("method \"" + m.name + "\" has " + std::to_string(arity) +
                          " arguments but " + std::to_string(names) + " parameter names");
    for (const auto& o : own_)
        if (NoCaseEq{}(o.name, m.name)) errors_.push_back("member \"" + m.name + "\" is declared twice");
    for (const auto& p : m.params)
        if (!identifier(p.name))
            errors_.push_back("method \"" + m.name + "\": parameter name \"" + p.name + "\" is not an identifier");
    own_.push_back(std::move(m));
}

// Inherited properties, own properties; overriding methods in the base's
// order, added methods, inherited methods not overridden.
void ClassBuilderBase::assemble(ClassInfo& info) {
    // A static empty list lets `inherited` bind a reference when no base is given.
    static const std::vector<Member> none;
    const auto& inherited = base_ ? base_->members() : none;
    auto& out = info.members_;
    // Each opted-in name must name an optional property of the base.
    for (const auto& name : opted_) {
        const Member* p = find_in(inherited, name, HD_MEMBER_PROPERTY);
        if (!p || !p->optional)
            errors_.push_back("\"" + name + "\" is not an optional property of the base");
    }
    for (const auto& m : inherited) {
        if (m.kind != HD_MEMBER_PROPERTY) continue;
        bool take = !m.optional;
        for (const auto& name : opted_) take = take || NoCaseEq{}(name, m.name);
        if (!take) continue;
        out.push_back(m);
        // Copies that were opted in lose the optional flag, so further descendants inherit them
        // without opting in again.
        out.back().optional = false;
    }
    for (const auto& m : own_)
        if (m.kind == HD_MEMBER_PROPERTY) out.push_back(m);
    // An own method with a base method's name takes the base method's place in the order.
    for (const auto& b : inherited)
        if (b.kind == HD_MEMBER_METHOD)
            if (const Member* o = find_in(own_, b.name, HD_MEMBER_METHOD)) out.push_back(*o);
    for (const auto& m : own_)
        if (m.kind == HD_MEMBER_METHOD && !find_in(inherited, m.name, HD_MEMBER_METHOD))
            out.push_back(m);
    for (const auto& b : inherited)
        if (b.kind == HD_MEMBER_METHOD && !find_in(own_, b.name, HD_MEMBER_METHOD))
            out.push_back(b);
}

std::unique_ptr<ClassInfo> ClassBuilderBase::finish() {
    std::unique_ptr<ClassInfo> info(new ClassInfo(type_));
    info->name_ = name_;
    // For "nv_page": "Pelto.nv_page", "Pelto.nv_page.1.0", "CoClass_nv_page" and "Inv_page". The
    // CLSID is derived from the class name and the IID from the interface name.
    info->progid_ = "Pelto." + name_;
    info->versioned_progid_ = info->progid_ + ".1.0";
    info->coclass_ = "CoClass_" + name_;
    info->interface_ = "I" + name_;
    info->clsid_ = derive_guid("CLSID", name_);
    info->iid_ = derive_guid("IID", info->interface_);
    info->creatable_ = creatable_;
    info->factory_ = std::move(factory_);
    assemble(*info);
    for (size_t i = 0; i < info->members_.size(); ++i) {
        auto& m = info->members_[i];
        m.dispid = static_cast<int32_t>(i + 1);
        // DISPIDs follow position. A name clash that assembly keeps, such as an own property with
        // an inherited property's name, fails emplace here: the first keeps the index entry.
        if (!info->index_.emplace(m.name, m.dispid).second)
            errors_.push_back("member \"" + m.name + "\" is declared twice");
    }
    info->build_view();
    // Faults are joined with "; "; error_ stays empty only when none were found.
    for (const auto& e : errors_) {
        if (!info->error_.empty()) info->error_ += "; ";
        info->error_ += e;
    }
    return info;
}

}  // namespace platform::automation
