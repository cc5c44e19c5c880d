// nv_string: text replacement, splitting a text into a list, and reading and
// writing keyword=value items. Stateless; the functions are static, so a
// caller may use a temporary object or the class name.
//
// Case is ignored for ASCII letters only; other bytes (UTF-8) compare as
// they are. Texts are never null here: a caller holding a null value tests
// it first (the original answered null for a null argument).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class nv_string {
public:
    // as_source with every occurrence of as_old replaced by as_new, scanning
    // on behind each inserted text (so "aaa" with "aa" -> "b" gives "ba").
    // An empty as_old leaves the text unchanged. With ab_ignorecase, matching
    // ignores case and as_new keeps its own.
    static std::string of_globalreplace(std::string_view as_source, std::string_view as_old,
                                        std::string_view as_new, bool ab_ignorecase);
    // The same, ignoring case: the form every caller uses.
    static std::string of_globalreplace(std::string_view as_source, std::string_view as_old,
                                        std::string_view as_new);

    // Splits as_source at as_delimiter (matched ignoring case) into
    // as_array[0..n-1] and returns n. A source that is empty or only spaces
    // gives 0 and leaves as_array alone; without the delimiter (or with an
    // empty one) the whole text is one element; adjacent delimiters give an
    // empty element, an empty rest after the last delimiter gives none.
    // Entries past n from an earlier use are kept, so callers use the count.
    static int of_parsetoarray(std::string_view as_source, std::string_view as_delimiter,
                               std::vector<std::string>& as_array);

    // The value of the first as_keyword item (keyword found ignoring case, as
    // a plain substring) that is followed by "=", blanks allowed before it:
    // the text after "=" up to the next as_separator or the end, trimmed of
    // spaces. "" when there is none.
    static std::string of_getkeyvalue(std::string_view as_source, std::string_view as_keyword,
                                      std::string_view as_separator);

    // Replaces the value of every as_keyword item (found as above) by
    // as_keyvalue; spaces before "=" stay, the old value and its spaces go.
    // 1 when at least one item was replaced, -1 when none. The search goes on
    // behind each inserted value, so a value holding the keyword is never
    // rewritten again.
    static int of_setkeyvalue(std::string& as_source, std::string_view as_keyword,
                              std::string_view as_keyvalue, std::string_view as_separator);

protected:
    static constexpr int success = 1;
    static constexpr int failure = -1;
};
