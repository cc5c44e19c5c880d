// nv_string. Searches ignoring case run on a lower-cased copy of the whole
// text, with positions shared with the original (ASCII folding keeps byte
// lengths), so each function is one left-to-right pass.
#include "config/nv_string.h"
#include "platform/text.h"

namespace {

using platform::text::trim_spaces;
using platform::text::lower;

// Position of the first non-space at or after pos.
std::size_t skip_spaces(std::string_view s, std::size_t pos) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    return pos;
}

}  // namespace

std::string nv_string::of_globalreplace(std::string_view as_source, std::string_view as_old,
                                        std::string_view as_new, bool ab_ignorecase) {
    // An empty as_old would match at every position, so the source is returned as it is.
    if (as_old.empty()) return std::string(as_source);
    const std::string folded = ab_ignorecase ? lower(as_source) : std::string();
    const std::string folded_old = ab_ignorecase ? lower(as_old) : std::string();
    const std::string_view hay = ab_ignorecase ? std::string_view(folded) : as_source;
    const std::string_view needle = ab_ignorecase ? std::string_view(folded_old) : as_old;

    std::string out;
    std::size_t from = 0;
    // Searching resumes after the replaced text, so matches never overlap and as_new is never
    // rescanned: replacing "aa" by "b" in "aaa" gives "ba".
    for (std::size_t p = hay.find(needle); p != std::string_view::npos;
         p = hay.find(needle, from)) {
        out.append(as_source.substr(from, p - from));
        out.append(as_new);
        from = p + as_old.size();
    }
    out.append(as_source.substr(from));
    return out;
}

std::string nv_string::of_globalreplace(std::string_view as_source, std::string_view as_old,
                                        std::string_view as_new) {
    return of_globalreplace(as_source, as_old, as_new, true);
}

int nv_string::of_parsetoarray(std::string_view as_source, std::string_view as_delimiter,
                               std::vector<std::string>& as_array) {
    // A source of only spaces returns 0 and leaves as_array untouched.
    if (trim_spaces(as_source).empty()) return 0;
    // The array only grows. Entries past the returned count keep whatever they held before.
    auto put = [&as_array](std::size_t n, std::string_view item) {
        if (as_array.size() < n) as_array.resize(n);
        as_array[n - 1].assign(item);
    };
    const std::string hay = lower(as_source);
    const std::string delim = lower(as_delimiter);
    // An empty or absent delimiter yields the whole source as the single item, with a count of 1.
    std::size_t p = delim.empty() ? std::string::npos : hay.find(delim);
    if (p == std::string::npos) {
        put(1, as_source);
        return 1;
    }
    std::size_t count = 0;
    std::size_t start = 0;
    while (p != std::string::npos) {
        put(++count, as_source.substr(start, p - start));
        start = p + delim.size();
        p = hay.find(delim, start);
    }
    // A trailing delimiter adds no empty last item, so "a,b," gives 2. Leading or adjacent
    // delimiters do yield empty items, so ",a" gives "" and "a".
    if (start < as_source.size()) put(++count, as_source.substr(start));
    return static_cast<int>(count);
}

std::string nv_string::of_getkeyvalue(std::string_view as_source, std::string_view as_keyword,
                                      std::string_view as_separator) {
    if (as_keyword.empty()) return std::string();
    const std::string hay = lower(as_source);
    const std::string key = lower(as_keyword);
    // Each miss cuts the text behind the keyword and its spaces and searches
    // the rest, so the loop ends.
    std::size_t from = 0;
    // The keyword counts only when it is followed by optional spaces and "=". The value is trimmed
    // of spaces, so "Host = db ;Port=5" with keyword "host" and separator ";" gives "db".
    for (std::size_t k = hay.find(key, from); k != std::string::npos; k = hay.find(key, from)) {
        std::size_t p = skip_spaces(as_source, k + key.size());
        if (p < as_source.size() && as_source[p] == '=') {
            std::size_t start = p + 1;
            std::size_t sep = as_separator.empty() ? std::string_view::npos
                                                   : as_source.find(as_separator, start);
            std::string_view value = sep == std::string_view::npos
                                         ? as_source.substr(start)
                                         : as_source.substr(start, sep - start);
            return std::string(trim_spaces(value));
        }
        from = p;
    }
    // A missing keyword and a keyword whose value is empty both return "".
    return std::string();
}

int nv_string::of_setkeyvalue(std::string& as_source, std::string_view as_keyword,
                              std::string_view as_keyvalue, std::string_view as_separator) {
    if (as_keyword.empty()) return -1;
    const std::string_view src = as_source;
    const std::string hay = lower(src);
    const std::string key = lower(as_keyword);
    int result = -1;
    std::string out;
    std::size_t copied = 0;  // src[0, copied) is already in out
    std::size_t from = 0;
    for (std::size_t k = hay.find(key, from); k != std::string::npos; k = hay.find(key, from)) {
        std::size_t p = skip_spaces(src, k + key.size());
        // A match not followed by "=" moves the search one character on, so overlapping matches
        // are still seen.
        if (p >= src.size() || src[p] != '=') {
            from = k + 1;
            continue;
        }
        result = 1;
        // The search from k finds the same "=" that p points at, because only spaces lie between
        // them.
        std::size_t eq = src.find('=', k);
        std::size_t sep =
            as_separator.empty() ? std::string_view::npos : src.find(as_separator, eq + 1);
        // Everything up to and including "=" is kept, so the spacing before it survives: keyword
        // "a" with value "9" turns "a = 1;b=2" into "a =9;b=2".
        out.append(src.substr(copied, eq + 1 - copied));
        out.append(as_keyvalue);
        // With no separator after it, the old value ran to the end and is wholly replaced.
        if (sep == std::string_view::npos) {
            copied = src.size();  // the old value ran to the end
            break;
        }
        copied = sep;
        // The search continues after the old value, so every occurrence of the keyword gets the
        // new value.
        from = sep;
    }
    // When nothing matched, as_source is left unchanged and -1 is returned.
    if (result != 1) return result;
    out.append(src.substr(copied));
    as_source = std::move(out);
    return result;
}
