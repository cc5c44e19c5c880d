// Test component library "hdtest_b": a second library, to show that
// libraries share no runtime state.
#include <cstdio>

#include "platform/automation/library.h"

namespace pa = platform::automation;

namespace {

std::string address(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

class t_second : public pa::Object {
public:
    std::string of_instance() { return address(instance()); }
    std::string of_app() { return instance()->app_name(); }
};

HD_REGISTER_CLASS(pa::ClassBuilder<t_second>("t_second")
                      .method("of_instance", &t_second::of_instance)
                      .method("of_app", &t_second::of_app)
                      .build());

HD_DEFINE_LIBRARY({"hdtest_b", "", {"t_second"}});

}  // namespace
