// nv_knowledgebase: the knowledge-base search. It turns the criteria of one
// search into the complete SELECT of the result list and the statement that
// counts it, writing nothing (docs/knowledge-base.md).
//
// Keywords reach SQL only as bound values: the statements hold markers
// (:kb_any<N>, :kb_word<N>, :kb_start<N>, :kb_list, :kb_text, :kb_product,
// :kb_total) whose values come back in the parameter list, which the caller
// hands to the retrieval. A typed "%" or "_" stays a wildcard; any other
// character (quotes, backslashes, ...) is matched as itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/kb/kb_sets.h"
#include "calls/kb/kb_carried.h"
#include "platform/db/transaction.h"

class nv_knowledgebase {
public:
    // sqlca: the thread's transaction object the kept counts are read on;
    // null reads nothing (the statement is still built). Up to
    // max_bound_keywords distinct keywords are tested each with values of
    // its own (a form an index can serve); a text with more is tested
    // against one bound list of them. text_index: read the kept counts and
    // let the text indexes (SQLite's LOGGED_CALLS_FTS, PostgreSQL's trigram
    // indexes) find the calls of a rare keyword; false reads every call, and
    // counts and ranks every call found as the relevance sub-select did (the
    // plain form the indexed one is compared with).
    explicit nv_knowledgebase(platform::db::Transaction* sqlca, size_t max_bound_keywords = 16,
                              bool text_index = true)
        : sqlca_(sqlca), max_bound_keywords_(max_bound_keywords), text_index_(text_index) {}

    // The result list's statement for these criteria: as_sql (its select,
    // without WHERE) with "1 as Relevance" replaced by the relevance (the
    // number of keywords, each typed time counted, that occur anywhere in
    // the searched text), then the WHERE and ORDER BY clauses. a_params
    // receives the values of the statement's markers, by name; a_count,
    // when given, the statement that counts the list with the same values.
    // Any of two keywords read by level also names paged retrieval's
    // :hd_window_skip and :hd_window_rows: the statement is read a page at
    // a time with LIMIT :hd_window_rows OFFSET :hd_window_skip.
    //   as_searchstr      the search text as typed; nullopt counts as empty
    //   al_prodno         product; nullopt, 0 or negative: any product
    //   ai_searchoptions  1 problem and solution, 2 solution, 3 problem
    //   ai_keywordoptions 1 any keyword, anything else all keywords
    //   al_connection     the searching user's connection (no longer used:
    //                     the search keeps no keyword rows)
    //   ai_user_type      2 customer (published, closed calls only)
    // When the sets of calls answer (calls/kb/kb_sets.h), the statement reads
    // only the calls of :kb_window: a_window, when given, receives what gives
    // its value for each window read (DataStore::set_window_rows) and the
    // value in a_params is an empty list; without a_window it is the whole
    // list.
    std::string of_getsqlstatement(const std::string& as_sql, const std::optional<std::string>& as_searchstr,
                                   std::optional<int32_t> al_prodno, int32_t ai_searchoptions,
                                   int32_t ai_keywordoptions, int32_t al_connection, int16_t ai_user_type,
                                   std::vector<platform::db::Param>& a_params, std::string* a_count = nullptr,
                                   kb_sets::WindowRows* a_window = nullptr);

    // The counts a page of the same search read before (carried in the
    // page's sealed context, calls/kb/kb_carried.h): the next statement
    // takes them instead of reading them again, each that its plan needs
    // and given holds. The caller vouches that they are this search's.
    void set_counted(kb_carried::Counted given) { given_ = std::move(given); }
    // What the last statement stood on: the counts given, or those it read.
    const kb_carried::Counted& counted() const { return counted_; }
    // A text of everything the counts depend on besides the calls: a page's
    // counts stand for another's only when both give the same text.
    std::string of_countedkey(const std::optional<std::string>& as_searchstr, std::optional<int32_t> al_prodno,
                              int32_t ai_searchoptions, int32_t ai_keywordoptions, int16_t ai_user_type) const;

    // The accepted keywords of a search text, in order, upper case, each as
    // typed (a keyword typed twice is there twice). A piece is accepted when
    // it is 2 characters or more long counting a double quote or an
    // apostrophe twice (the length the statement gave it once escaped).
    static std::vector<std::string> of_keywords(std::string_view as_searchstr);
    // The LIKE pattern of a keyword's relevance test ("%" KW "%"), with the
    // escape character written twice so that it matches itself.
    static std::string of_pattern(std::string_view as_keyword);

private:
    platform::db::Transaction* sqlca_;
    size_t max_bound_keywords_;
    bool text_index_;
    kb_carried::Counted given_, counted_;
};
