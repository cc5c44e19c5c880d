// hdcall: creates one component by programmatic name and calls one member,
// the way a web page would, so that a component can be tried without a web
// server. See docs/automation.md for the argument forms.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/automation/client.h"

namespace pa = platform::automation;

namespace {

// Printed to stderr after a usage error and to stdout for --help.
constexpr const char* kUsage =
    "usage: hdcall [--registry FILE] PROGID MEMBER [ARG...]\n"
    "       hdcall [--registry FILE] --members PROGID\n"
    "       hdcall [--registry FILE] --register LIB | --unregister LIB\n"
    "ARG is text, or typed: i:42 i2:7 u:7 d:1.5 b:true date:2006-08-23 a:x|y s:text null: empty:\n";

// Exit code 2 marks a usage error, apart from 1 for a failed call.
int usage(const std::string& why) {
    if (!why.empty()) std::cerr << "hdcall: " << why << "\n";
    std::cerr << kUsage;
    return 2;
}

// The numeric code goes to stdout so that scripts can read it, and the client's message goes to
// stderr.
int failure(int32_t code, const pa::Client& client) {
    std::cout << "failure " << code << "\n";
    std::string why = client.last_error();
    if (!why.empty()) std::cerr << "hdcall: " << why << "\n";
    return 1;
}

// A property prints as "Name : string  [put, get]" and a method as "Name(ref long a, string b) :
// boolean"; the return part is left out for void.
std::string signature(const hd_member_info& m) {
    std::string s = m.name;
    if (m.kind == HD_MEMBER_PROPERTY) {
        s += " : ";
        s += pa::type_name(m.type);
        s += m.writable ? "  [put, get]" : "  [get]";
        return s;
    }
    s += "(";
    for (uint32_t i = 0; i < m.nparams; ++i) {
        if (i) s += ", ";
        if (m.params[i].byref) s += "ref ";
        s += pa::type_name(m.params[i].type);
        s += " ";
        s += m.params[i].name;
    }
    s += ")";
    if (m.type != HD_T_VOID) {
        s += " : ";
        s += pa::type_name(m.type);
    }
    return s;
}

// An instance is created only to reach its type description.
int list_members(pa::Client& client, const std::string& progid) {
    pa::Component c;
    if (int32_t rc = client.create(progid, c); rc != 0) return failure(rc, client);
    const hd_type_info* t = c.type_info();
    if (!t) return failure(HD_DISP_E_BADINDEX, client);
    std::cout << t->progid << " (" << t->coclass << ", interface " << t->interface_name << ")\n"
              << "CLSID " << t->clsid << "  IID " << t->iid << "\n";
    for (uint32_t i = 0; i < t->nmembers; ++i) {
        const hd_member_info& m = t->members[i];
        std::cout << m.dispid << "\t" << (m.kind == HD_MEMBER_PROPERTY ? "property" : "method")
                  << "\t" << signature(m) << "\n";
    }
    return 0;
}

int call(pa::Client& client, const std::string& progid, const std::string& member,
         const std::vector<std::string>& texts) {
    // Every argument is parsed before the component is created, so a bad typed argument ends with
    // exit 2 and nothing is created.
    std::vector<pa::Variant> args;
    for (const auto& t : texts) {
        std::string error;
        auto v = pa::parse_typed_arg(t, &error);
        if (!v) return usage(error);
        args.push_back(std::move(*v));
    }
    pa::Component c;
    if (int32_t rc = client.create(progid, c); rc != 0) return failure(rc, client);
    int32_t id = 0;
    if (c.dispid(member, id) != 0) return failure(HD_E_CALL, client);
    const hd_type_info* t = c.type_info();
    const hd_member_info* m = t ? &t->members[id - 1] : nullptr;
    // A property given exactly one argument is written with PROPPUT and no result. Every other
    // call uses METHOD|PROPGET, so a name works either as a method or as a property read.
    bool write = m && m->kind == HD_MEMBER_PROPERTY && args.size() == 1;
    pa::Variant result;
    int32_t rc = c.invoke(id, write ? HD_INVOKE_PROPPUT : HD_INVOKE_METHOD | HD_INVOKE_PROPGET, args,
                          write ? nullptr : &result);
    if (rc != 0) return failure(rc, client);
    // A result is printed unless the call was a write or a void method; text values are printed
    // raw, and others in display form.
    if (!write && !(m && m->kind == HD_MEMBER_METHOD && m->type == HD_T_VOID)) {
        auto text = result.text();
        std::cout << (text ? std::string(*text) : result.to_display()) << "\n";
    }
    // By-reference parameters are printed after the call, with the values the member wrote back
    // into args.
    for (uint32_t i = 0; m && m->kind == HD_MEMBER_METHOD && i < m->nparams && i < args.size(); ++i)
        if (m->params[i].byref)
            std::cout << m->params[i].name << " = " << args[i].to_display() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string registry, action, target;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // These four options take a value, and they are recognised only before the first
        // positional word, so a later word such as "--x" is passed to the member as text.
        bool takes = a == "--registry" || a == "--register" || a == "--unregister" || a == "--members";
        if (rest.empty() && takes) {
            if (i + 1 >= argc) return usage(a + " needs a value");
            std::string value = argv[++i];
            if (a == "--registry") registry = value;
            else if (!action.empty()) return usage("only one of --register, --unregister, --members");
            else action = a, target = value;
        } else if (rest.empty() && (a == "--help" || a == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (rest.empty() && a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return usage("unknown option " + a);
        } else {
            rest.push_back(a);
        }
    }
    pa::Client client(registry);
    if (action == "--register" || action == "--unregister") {
        if (!rest.empty()) return usage("unexpected arguments after " + action);
        int32_t rc = action == "--register" ? client.register_library(target)
                                            : client.unregister_library(target);
        return rc == 0 ? 0 : failure(rc, client);
    }
    if (action == "--members") {
        if (!rest.empty()) return usage("unexpected arguments after --members");
        return list_members(client, target);
    }
    if (rest.size() < 2) return usage("PROGID and MEMBER are needed");
    // rest[0] is the progid, rest[1] the member name, and the remaining words are the arguments.
    return call(client, rest[0], rest[1], std::vector<std::string>(rest.begin() + 2, rest.end()));
}
