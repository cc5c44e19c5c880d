// The call lists and the knowledge base in the page table
// (bench/page_statements.h): their statements are built per request from
// the search, so their floor comes from a capture only.
#include <vector>

#include "bench/page_steps.h"

namespace hdbench {

void add_list_pages(std::vector<PageCase>& c) {
    auto none = [](const Ids&) { return std::vector<Step>{}; };
    // The list's title, not a link: at a million calls a technician's first
    // page of all calls may hold only open calls, each linked to its edit page.
    c.push_back({"all-calls", Who::technician, "GET", "qvViewAllCalls.asp", "", ">View All Calls</div>", none, true});
    c.push_back({"open-calls", Who::technician, "GET", "qvViewOpenCalls.asp", "", "qvEditACall.asp", none, true});
    c.push_back({"all-calls-cust", Who::customer, "GET", "qvViewAllCalls.asp", "", "qvViewACall.asp", none, true});
    c.push_back({"kb", Who::technician, "GET", "qvKnowledgeBase.asp", "", "Knowledge Base", none, true});
    c.push_back({"kb-search", Who::technician, "GET", "qvKnowledgeBase.asp?searchstr=printer&searchoptions=1", "",
                 "Knowledge Base", none, true});
}

}  // namespace hdbench
