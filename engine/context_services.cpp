/*
 * Supplies the page base's keyword properties from a per-class file, and finds a host's
 * transaction_server under its key in the runtime instance. find_keyword_service reads the whole
 * file into memory once. property_file parses it into name–value pairs and answers every later
 * values() call from those pairs. property_file is reached only through find_keyword_service.
 */
#include "engine/context_services.h"
#include "platform/text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

// 1 MiB (1,048,576 bytes); a larger file is treated as if there were no file.
constexpr std::uintmax_t kMaxPropertyFile = 1 << 20;

using platform::text::trim;

bool plain_name(std::string_view s) {
    return !s.empty() && s.size() <= 128 && std::all_of(s.begin(), s.end(), platform::text::is_name_char);
}

// "name=value" lines; "#" and ";" start comments; a name given twice has
// two values.
class property_file : public keyword_service {
public:
    explicit property_file(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::string_view l = trim(line);
            // Comment markers count only at the start of a trimmed line, so in "a=b # c" the value
            // is "b # c".
            if (l.empty() || l.front() == '#' || l.front() == ';') continue;
            size_t eq = l.find('=');
            if (eq == std::string_view::npos) continue;
            std::string_view name = trim(l.substr(0, eq));
            if (name.empty()) continue;
            // The line splits at the first "=", so "a = b=c" gives name "a" and value "b=c"; both
            // sides are trimmed.
            entries_.emplace_back(std::string(name), std::string(trim(l.substr(eq + 1))));
        }
    }
    // A linear scan in file order; a name given twice returns both of its values.
    std::vector<std::string> values(std::string_view name) const override {
        std::vector<std::string> out;
        for (const auto& [n, v] : entries_)
            if (n == name) out.push_back(v);
        return out;
    }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace

std::unique_ptr<keyword_service> find_keyword_service(std::string_view class_name) {
    const char* dir = std::getenv("HD_COMPONENT_PROPERTIES");
    // Returns nullptr before touching any file when HD_COMPONENT_PROPERTIES is unset or empty, or
    // when the class name is empty, longer than 128 characters, or contains a character that
    // is_name_char rejects.
    if (!dir || !*dir || !plain_name(class_name)) return nullptr;
    std::filesystem::path path = std::filesystem::path(dir) / (std::string(class_name) + ".properties");
    std::error_code ec;
    // The error_code overloads report failure through ec instead of throwing, so a missing folder
    // or file just yields nullptr.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxPropertyFile) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream text;
    text << in.rdbuf();
    return std::make_unique<property_file>(text.str());
}

transaction_server* find_transaction_server(platform::automation::Instance* inst) {
    if (!inst) return nullptr;
    // dynamic_cast gives nullptr when the object under the key is not a transaction_server.
    return dynamic_cast<transaction_server*>(inst->find(kTransactionServerKey));
}

}  // namespace engine
