// nv_knowledgebase: the knowledge-base search. It turns the criteria of one
// search into the complete SELECT of the result list and records the
// search's keywords in KB_SEARCH, where the list's relevance sub-select
// counts the keywords each call's text holds.
//
// Keywords reach SQL only as bound values: the statement holds markers
// (:kb_connection, :kb_any<N>, :kb_word<N>, :kb_start<N>, :kb_product) whose values come
// back in the parameter list, which the caller hands to the retrieval. On
// SQLite the candidates come from an FTS5 index (:kb_text) when it exists.
// A typed "%" or
// "_" stays a wildcard; any other character (quotes, backslashes, ...) is
// matched as itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

class nv_knowledgebase {
public:
    // sqlca: the thread's transaction object the keyword rows go to; null
    // inserts nothing (the statement is still built). Up to
    // max_bound_keywords distinct keywords are tested each with values of
    // its own (a form an index can serve); a text with more is tested
    // against the keyword rows of the search, so that the statement binds
    // a few values whatever its length. text_index: on SQLite, take the
    // candidates of bound keywords from the call text index when the
    // database has it (kb_prefilter.h); on PostgreSQL, with all keywords
    // asked for, let only the rarest keyword's test use the trigram indexes
    // (one statement on a sample of recent calls tells which). False reads
    // every call on SQLite and leaves every keyword's test to the indexes on
    // PostgreSQL.
    explicit nv_knowledgebase(platform::db::Transaction* sqlca, size_t max_bound_keywords = 16,
                              bool text_index = true)
        : sqlca_(sqlca), max_bound_keywords_(max_bound_keywords), text_index_(text_index) {}

    // The result list's statement for these criteria: as_sql (its select,
    // without WHERE) with "1 as Relevance" replaced by the relevance
    // sub-select when there is a keyword or a product, then the WHERE and
    // ORDER BY clauses. One KB_SEARCH row per accepted keyword is inserted
    // before it returns (a failed insert is not reported). a_params receives
    // the values of the statement's markers, by name.
    //   as_searchstr      the search text as typed; nullopt counts as empty
    //   al_prodno         product; nullopt, 0 or negative: any product
    //   ai_searchoptions  1 problem and solution, 2 solution, 3 problem
    //   ai_keywordoptions 1 any keyword, anything else all keywords
    //   al_connection     the searching user's connection id
    //   ai_user_type      2 customer (published, closed calls only)
    std::string of_getsqlstatement(const std::string& as_sql, const std::optional<std::string>& as_searchstr,
                                   std::optional<int32_t> al_prodno, int32_t ai_searchoptions,
                                   int32_t ai_keywordoptions, int32_t al_connection, int16_t ai_user_type,
                                   std::vector<platform::db::Param>& a_params);

    // The accepted keywords of a search text, in order, upper case, each as
    // typed (a keyword typed twice is there twice). A piece is accepted when
    // it is 2 characters or more long counting a double quote or an
    // apostrophe twice (the length the statement gave it once escaped).
    static std::vector<std::string> of_keywords(std::string_view as_searchstr);
    // The LIKE pattern of a keyword as KB_SEARCH stores it ("%" KW "%"),
    // with the escape character written twice so that it matches itself.
    static std::string of_pattern(std::string_view as_keyword);

private:
    void insert_keyword_rows(const std::vector<std::string>& as_keywords, int32_t al_connection);

    platform::db::Transaction* sqlca_;
    size_t max_bound_keywords_;
    bool text_index_;
};
