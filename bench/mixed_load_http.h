// One simulated browser's traffic for the mixed-load benchmark: a kept-alive
// connection from its own loopback address, its cookie jar, and the texts a
// browser takes from a page (the anti-forgery token, a form's sealed context).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
class Client;
}

namespace mixed {

struct Answer {
    int status = 0;  // 0: no answer (connection refused, reset, timed out)
    std::string body;
    std::string location;
    double ms = 0;   // from sending the request to the whole answer read
};

using Form = std::vector<std::pair<std::string, std::string>>;

class Session {
public:
    // A browser of host:port that connects from local_address (127.x.y.z:
    // every browser its own address, as separate machines would be).
    Session(const std::string& host, int port, const std::string& local_address);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Answer get(const std::string& path);
    Answer post(const std::string& path, const Form& form);
    bool has_cookie(const std::string& name) const { return cookies_.count(name) > 0; }

private:
    Answer finish(double ms, const void* result);
    std::string cookie_header() const;

    std::unique_ptr<httplib::Client> client_;
    std::map<std::string, std::string> cookies_;
};

// The anti-forgery token of a page's forms; "" when it has none.
std::string csrf_token(std::string_view html);
// The sealed context of the form of client object `object` ("dwClient");
// "" when the page has no such form.
std::string form_context(std::string_view html, std::string_view object);
// The numbers n of every "name=n" in the page, in page order.
std::vector<long> numbers_after(std::string_view html, std::string_view name);
std::string url_encode(std::string_view text);

// Why an answer is not the real page: "" when it is. The page must answer
// `status`, hold `must_hold`, and be none of the pages a broken request
// gets instead (logon form, session ended, database unreachable, refused
// rights, a save refused, an error).
std::string failure_of(const Answer& a, int status, std::string_view must_hold);

}  // namespace mixed
