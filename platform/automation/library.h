// The class table of one component library. Each shared library holds its
// own copy (hidden visibility): classes register at load time, and the
// table is checked once, at the first use of the library's interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/abi.h"
#include "platform/automation/class_info.h"

namespace platform::automation {

struct LibraryDefinition {
    std::string name;                      // file name without extension ("hdcalls")
    std::string app_name;                  // application name of each instance; "" = name
    std::vector<std::string> class_order;  // every creatable class, type-library order
};

// Names the library; exactly one call per library. Returns true so that it
// can initialise a static.
bool define_library(LibraryDefinition def);
// Adds a class description (creatable or not). A fault in it, or a name
// already taken, makes the start-up check fail.
bool register_class(std::unique_ptr<ClassInfo> cls);
// A registered class by name (creatable or not), or nullptr.
const ClassInfo* find_class(std::string_view name);

// The start-up check: "" when the table is sound, else every fault, one per
// line. Runs once.
const std::string& check_library();
// A creatable class by programmatic name (either form), class name or
// CLSID text, any case; nullptr when not held or the check failed.
const ClassInfo* find_creatable(std::string_view key);
// The class of a factory handle of this library; nullptr for any other
// pointer (never dereferenced unless it is one of ours).
const ClassInfo* class_of_factory(const hd_factory* f);
// Names, identifiers and classes in type-library order (valid after a
// successful check).
const hd_library_info& library_info();

}  // namespace platform::automation

#define HD_AUTOMATION_CAT2(a, b) a##b
#define HD_AUTOMATION_CAT(a, b) HD_AUTOMATION_CAT2(a, b)

// Registers a class description when the library loads:
//   HD_REGISTER_CLASS(ClassBuilder<nv_x>("nv_x").method(...).build());
#define HD_REGISTER_CLASS(...)                                                  \
    [[maybe_unused]] static const bool HD_AUTOMATION_CAT(hd_class_registered_, \
                                                         __COUNTER__) =        \
        ::platform::automation::register_class(__VA_ARGS__)

// Names the library:  HD_DEFINE_LIBRARY({"hdcalls", "hdcalls", {"nv_a", ...}});
#define HD_DEFINE_LIBRARY(...)                                                   \
    [[maybe_unused]] static const bool HD_AUTOMATION_CAT(hd_library_defined_, \
                                                         __COUNTER__) =       \
        ::platform::automation::define_library(::platform::automation::LibraryDefinition __VA_ARGS__)
