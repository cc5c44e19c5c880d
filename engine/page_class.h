// Declaring a page class for the automation stand-in. A page class names
// only its own members; the page base's properties and functions are taken
// over in the contract's order:
//
//   HD_REGISTER_CLASS(
//       page_class<nv_about>("nv_about")
//           .with_onetripex()
//           .method("of_translate", &nv_about::of_translate)
//           .build());
//
// Member order (DISPIDs 1, 2, ...): ii_accessoption, success, failure
// (and is_default_library_list after .with_inherited("is_default_library_list")),
// the class's own properties; its functions that override base functions in
// the base's order; its added functions in declaration order; the base
// functions it does not override, in the base's order.
#pragma once

#include <memory>
#include <string>

#include "engine/nv_remote_datawindow.h"
#include "platform/automation/class_info.h"

// The page base's description: 4 properties (is_default_library_list
// optional) and its 125 public functions in the contract's order.
const platform::automation::ClassInfo& page_base_info();

template <class C>
class page_class : public platform::automation::ClassBuilder<C> {
    static_assert(std::is_base_of_v<nv_remote_datawindow, C>,
                  "page classes derive from nv_remote_datawindow");

public:
    explicit page_class(std::string name) : platform::automation::ClassBuilder<C>(name) {
        this->template inherit<nv_remote_datawindow>(page_base_info());
        // The constructor reads the keyword properties of its own class.
        this->factory([name]() -> std::unique_ptr<C> {
            engine::constructing_class_scope scope(name);
            return std::make_unique<C>();
        });
    }

    // The class's own onetripex, under the parameter names every page gives it.
    page_class& with_onetripex() {
        this->method("onetripex", &C::onetripex,
                     {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs",
                      "as_action", "as_context"});
        return *this;
    }
};
