// The logon subsystem's pages of the page table (bench/page_statements.h)
// beyond the logon itself: the change-password form.
#include <vector>

#include "bench/page_steps.h"

namespace hdbench {

void add_frame_pages(std::vector<PageCase>& c) {
    // The form only: a save would change the password the load run logs on with.
    c.push_back({"change-password", Who::technician, "GET", "qvChangePass.asp", "", "old_password",
                 [](const Ids& ids) {
                     Steps s;
                     s.tech_checkin(ids).def("d_mnt_user_password", {num(ids.tech_user)});
                     return s.user_type(ids.tech_user).title().done();
                 }});
}

}  // namespace hdbench
