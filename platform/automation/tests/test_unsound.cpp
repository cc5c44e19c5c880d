// Test component library "hdtest_unsound": a class table with faults, which
// the start-up check must refuse as a whole.
#include "platform/automation/library.h"

namespace pa = platform::automation;

namespace {

class t_dup : public pa::Object {
public:
    int32_t of_one(int32_t a) { return a; }
};

HD_REGISTER_CLASS(pa::ClassBuilder<t_dup>("t_dup").method("of_one", &t_dup::of_one, {"al_a"}).build());
HD_REGISTER_CLASS(pa::ClassBuilder<t_dup>("T_DUP").build());
// One parameter name for no argument.
HD_REGISTER_CLASS(pa::ClassBuilder<t_dup>("t_names").method("of_one", &t_dup::of_one, {}).build());

HD_DEFINE_LIBRARY({"hdtest_unsound", "", {"t_dup", "t_names", "t_missing"}});

}  // namespace
