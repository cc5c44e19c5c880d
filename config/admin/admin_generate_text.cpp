// The generator's random source, weighted choices, word lists and texts.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <iterator>

#include "config/admin/admin_generate_internal.h"

namespace config::gen {

namespace {

// Most common first: a word's rank sets how often it is drawn.
constexpr const char* kWords[] = {
    "the", "printer", "user", "error", "after", "update", "network", "email", "cannot", "server", "login",
    "password", "screen", "connection", "laptop", "office", "report", "file", "account", "slow", "install",
    "software", "message", "restart", "windows", "access", "again", "working", "settings", "shared", "folder",
    "customer", "invoice", "backup", "licence", "router", "wireless", "drive", "page", "system", "keyboard",
    "mouse", "monitor", "today", "morning", "crash", "freeze", "opens", "click", "button", "print", "queue",
    "toner", "paper", "jam", "scanner", "scan", "document", "attachment", "mailbox", "calendar", "meeting", "phone",
    "headset", "camera", "microphone", "sound", "video", "browser", "website", "certificate", "expired", "renewal",
    "vpn", "remote", "desktop", "session", "timeout", "disconnects", "reboot", "power", "battery", "charger",
    "dock", "cable", "port", "switch", "firewall", "blocked", "permission", "denied", "locked", "reset", "forgot",
    "new", "starter", "leaver", "profile", "roaming", "sync", "database", "ledger", "payroll", "quarter", "tax",
    "rounding", "export", "import", "spreadsheet", "macro", "template", "font", "layout", "missing", "deleted",
    "restore", "version", "upgrade", "patch", "driver", "firmware", "bios", "boot", "blue", "black", "blank",
    "flicker", "resolution", "display", "projector", "meeting-room", "television", "speaker", "volume", "bluetooth",
    "pairing", "mobile", "tablet", "app", "store", "notification", "alert", "warning", "disk", "space", "full",
    "quota", "archive", "retention", "policy", "group", "distribution", "list", "alias", "forwarding", "rule",
    "spam", "junk", "phishing", "virus", "antivirus", "scan-job", "quarantine", "malware", "suspicious", "link",
    "credentials", "mfa", "token", "code", "authenticator", "sms", "verification", "domain", "dns", "dhcp",
    "address", "conflict", "ip", "gateway", "latency", "packet", "loss", "bandwidth", "throughput", "outage",
    "provider", "line", "fibre", "broadband", "modem", "signal", "channel", "interference", "access-point",
    "roaming-profile", "ssid", "guest", "portal", "captive", "proxy", "cache", "cookie", "plugin", "extension",
    "java", "runtime", "framework", "library", "dependency", "compile", "build", "deploy", "release", "rollback",
    "hotfix", "ticket", "escalate", "priority", "urgent", "deadline", "month-end", "year-end", "audit",
    "compliance", "gdpr", "retention-period", "encryption", "bitlocker", "recovery", "key", "smartcard", "badge",
    "door", "entry", "cctv", "alarm", "sensor", "thermostat", "heating", "ups", "generator", "rack", "cabinet",
    "patch-panel", "socket", "extension-lead", "fuse", "trip", "surge", "warranty", "repair", "replacement",
    "courier", "delivery", "order", "quote", "purchase", "budget", "approval", "manager", "director", "finance",
    "sales", "warehouse", "reception", "workshop", "branch", "head-office", "site", "visit", "engineer", "onsite",
    "appointment", "callback", "voicemail", "extension-number", "hunt-group", "ivr", "switchboard", "conference",
    "bridge", "dial-in", "recording", "transcript", "subtitle", "translation", "language", "keyboard-layout",
    "locale", "timezone", "clock", "ntp", "drift", "schedule", "task", "cron", "job", "batch", "overnight",
    "replication", "mirror", "snapshot", "volume-shadow", "raid", "degraded", "rebuild", "controller",
    "cache-battery", "sas", "ssd", "nvme", "sector", "bad-block", "smart", "temperature", "fan", "noise",
    "overheating", "dust", "hinge", "lid", "trackpad", "touchscreen", "stylus", "pen", "webcam-cover",
    "privacy-screen", "docking", "kvm", "thin-client", "terminal", "citrix", "hypervisor", "virtual", "machine",
    "container", "kubernetes", "cluster", "node", "failover", "heartbeat", "quorum", "witness", "split-brain",
    "fencing", "stonith", "multipath", "iscsi", "san", "nas", "smb", "nfs", "share-permissions", "acl",
    "inheritance", "ownership", "orphaned", "sid", "tombstone", "schema", "forest", "trust", "kerberos",
    "ticket-granting", "spn", "delegation", "constrained", "ldap", "ldaps", "saml", "oauth", "openid", "federation",
    "claims", "assertion", "metadata", "signing", "thumbprint", "rollover", "intermediate", "chain", "revocation",
    "crl", "ocsp", "stapling", "cipher", "tls", "handshake", "sni", "mtu", "fragmentation", "jumbo", "vlan",
    "trunk", "spanning-tree", "loop", "broadcast-storm", "multicast", "igmp", "qos", "jitter", "codec", "sip",
    "trunk-provider", "registration", "nat", "stun", "rtp", "one-way-audio", "fax", "t38", "modem-tone", "franking",
    "label", "thermal", "zebra", "barcode", "rfid", "handheld", "till", "epos", "card-reader", "chip-and-pin",
    "contactless", "receipt", "cash-drawer", "float", "z-read", "stocktake", "aurora", "basalt", "cobalt",
    "dunmore", "ember", "fjord", "granite", "harbinger", "ironside", "juniper", "kestrel", "lumen", "marlow",
    "nimbus", "obsidian", "pelham", "quartzite", "ravenna", "solstice", "tamarind", "umbra", "vesper", "wexford",
    "xylem", "yarrow", "zephyr",
};

// Name parts and product words, drawn uniformly by any(), unlike kWords, which is drawn by rank.
constexpr const char* kFirst[] = {
    "Alice", "Ben", "Carla", "Dev", "Ella", "Farid", "Grace", "Hugo", "Isla", "Jon", "Kemi", "Liam", "Maya", "Nils",
    "Olga", "Pete", "Rosa", "Sami", "Tara", "Umar", "Vera", "Will", "Xena", "Yusuf", "Zoe", "Anil", "Beth", "Chen",
    "Dora", "Emil",
};
constexpr const char* kLast[] = {
    "Moreno", "Baker", "Shah", "North", "Rivers", "Miller", "Okafor", "Lund", "Novak", "Fischer", "Kowalski",
    "Patel", "Jensen", "O'Brien", "Silva", "Tanaka", "Walsh", "Young", "Zeller", "Hughes", "Ibrahim", "Costa",
    "Dubois", "Evans", "Grant",
};
constexpr const char* kTrades[] = {
    "Logistics", "Bakery", "Engineering", "Dental Practice", "Solicitors", "Garden Centre", "Hotel", "Builders",
    "Accountants", "Veterinary Clinic", "Printing", "Motors", "Pharmacy", "Architects", "Brewery", "Opticians",
};
// The empty suffix leaves a company name with no suffix at all (see company).
constexpr const char* kSuffixes[] = {
    "Ltd", "& Co", "Group", "LLP", "Partners", "",
};
constexpr const char* kStreets[] = {
    "Mill Lane", "High Street", "Station Road", "Quay Street", "Church Road", "Park Avenue", "Market Square",
    "Bridge Street", "Victoria Road", "Kings Way",
};
constexpr const char* kTowns[] = {
    "Portwell", "Bramley", "Riverside", "Millbrook", "Eastham", "Westcliff", "Northgate", "Southwold", "Ashford",
    "Kingsbury", "Oakridge", "Fenwick",
};
constexpr const char* kKinds[] = {
    "Printer", "Laptop", "Router", "Switch", "Server", "Scanner", "Phone System", "Accounts Suite", "Payroll Suite",
    "Firewall", "Backup Appliance", "Tablet", "Monitor", "Till System", "Label Printer", "Access Point",
};
constexpr const char* kLines[] = {
    "Office", "Pro", "Compact", "Enterprise", "Studio", "Field", "Classic", "Edge",
};

// Uniform pick from a fixed array; the size comes from the array's type, so it cannot be passed
// wrong.
template <size_t N>
const char* any(Rng& r, const char* const (&list)[N]) {
    return list[r.below(static_cast<long>(N))];
}

// Error codes run from E1000 to E20999: below(20000) gives 0..19999, and 1000 is added.
constexpr long kErrorCodes = 20000;

}  // namespace

// Each entry is the running total up to and including its weight: {1, 0.5, 0.25} becomes {1, 1.5,
// 1.75}. Weights must not be negative, or the totals would not be sorted for the binary search in
// pick.
Weighted::Weighted(const std::vector<double>& weights) {
    double sum = 0;
    cumulative_.reserve(weights.size());
    for (double w : weights) cumulative_.push_back(sum += w);
}

Weighted Weighted::zipf(size_t n, double exponent) {
    std::vector<double> w(n);
    // With exponent 1, index 0 weighs 1, index 1 weighs 0.5 and index 9 weighs 0.1, so the first
    // index is ten times as likely as the tenth.
    for (size_t i = 0; i < n; ++i) w[i] = 1.0 / std::pow(static_cast<double>(i + 1), exponent);
    return Weighted(w);
}

// Needs a table with at least one entry; a default-constructed Weighted has none.
size_t Weighted::pick(Rng& r) const {
    // x falls in [0, total); upper_bound returns the first running total above x, and its index is
    // the pick. With {1, 1.5, 1.75} and x = 1.2, the pick is 1.
    const double x = r.unit() * cumulative_.back();
    const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), x);
    // Clamps to the last index should rounding leave x at the total, where upper_bound would
    // return end.
    return std::min(static_cast<size_t>(it - cumulative_.begin()), cumulative_.size() - 1);
}

// Zipf with exponent 1 over the whole word list: the first word is drawn about twice as often as
// the second.
Texts::Texts() : words_(Weighted::zipf(std::size(kWords), 1.0)) {}

// The text grows word by word with single spaces; the reserve allows for the last word running
// past chars.
std::string Texts::sentences(Rng& r, size_t chars) const {
    std::string out;
    out.reserve(chars + 40);
    // start marks the beginning of a sentence. It begins true, so at least one word is written
    // even when chars is 0.
    bool start = true;
    // Stops only once the length is reached and the text is mid-sentence, so a sentence just
    // closed by a period is always followed by another word.
    while (out.size() < chars || start) {
        std::string word;
        // One word in about eighty is an error code: each of them is found
        // in a few dozen calls of a million.
        if (!start && r.chance(0.012)) {
            word = "E" + std::to_string(1000 + r.below(kErrorCodes));
        } else {
            // kWords and words_ share one order, so the index from pick is the word's rank.
            word = kWords[words_.pick(r)];
        }
        if (start) {
            // A space goes before each new sentence except at the very start of the text.
            if (!out.empty()) out += ' ';
            // The first letter is upper-cased through unsigned char, because toupper needs a value
            // representable as unsigned char.
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            start = false;
        } else {
            out += ' ';
        }
        out += word;
        // A period follows about one word in eleven (p = 0.09) and ends the sentence; the next
        // word is then capitalised.
        if (r.chance(0.09)) {
            out += '.';
            start = true;
        }
    }
    // The loop ends mid-sentence, so the last sentence is closed here.
    if (out.back() != '.') out += '.';
    return out;
}

std::string Texts::title(Rng& r) const {
    // between is inclusive, so a title has 3 to 7 words.
    const long n = r.between(3, 7);
    std::string out;
    for (long i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += kWords[words_.pick(r)];
    }
    // n is at least 3, so out is never empty here.
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string Texts::person(Rng& r) const { return std::string(any(r, kFirst)) + " " + any(r, kLast); }

std::string Texts::company(Rng& r) const {
    std::string s = std::string(any(r, kLast)) + " " + any(r, kTrades);
    const std::string suffix = any(r, kSuffixes);
    // The empty suffix gives a name such as "Baker Hotel", with no trailing space.
    return suffix.empty() ? s : s + " " + suffix;
}

// House numbers run from 1 to 240 inclusive.
std::string Texts::street(Rng& r) const { return std::to_string(r.between(1, 240)) + " " + any(r, kStreets); }

std::string Texts::town(Rng& r) const { return any(r, kTowns); }

std::string Texts::product(Rng& r) const { return std::string(any(r, kLines)) + " " + any(r, kKinds); }

// Midnight of the date: days since 1970-01-01 times 86400.
int64_t to_seconds(const platform::Date& d) { return platform::days_from_civil(d) * 86400; }

platform::DateTime from_seconds(int64_t s) {
    // Floor division, so times before 1970 land on the previous day: s = -1 gives days = -1 and
    // rest = 86399, which is 23:59:59 on 1969-12-31.
    const int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    const int64_t rest = s - days * 86400;
    platform::DateTime out;
    out.date = platform::civil_from_days(days);
    // rest is always 0..86399 here, so hours run 0..23; the fourth field is set to 0.
    out.time = {static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60), 0};
    return out;
}

int weekday(int64_t seconds) {
    // Uses the same floor division as from_seconds. days % 7 can be negative, so 7 is added, and 3
    // shifts day 0 (a Thursday) to index 3. Day -1 gives (-1 + 7 + 3) % 7 = 2, Wednesday.
    const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

}  // namespace config::gen
