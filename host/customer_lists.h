// The call page's answer with one customer's lists (serial numbers,
// contracts, warning): JSON for the page's script when a technician picks a
// customer on a new call, never a page. Pelto.nv_call_customer_lists checks
// the session in, the user's rights and the customer.
#pragma once

#include <string>
#include <string_view>

#include "host/request.h"
#include "host/session.h"
#include "platform/automation/client.h"

namespace host {

inline constexpr std::string_view kCustomerListsPage = "qvCallCustomerLists.asp";

struct ListsAnswer {
    int status = 500;
    std::string body;  // 200: the JSON object; otherwise a plain sentence
    std::string why;   // the log line's reason when not 200
};

// The lists of the customer the query names ("cust_no") for the session's
// user.
ListsAnswer customer_lists_answer(platform::automation::Client& client, const Session& session,
                                  const Pairs& query);

}  // namespace host
