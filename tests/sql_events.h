// An event sink for retrieval and save tests: records what the DataStore
// raised and answers as the test tells it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"

namespace hdtest {

// Every override records its call in the public fields. Those that return a value answer from a
// field the test set beforehand, except dberror, which always answers 0. A test sets the answers,
// runs the DataStore, then reads the fields.
struct SqlEvents : platform::dw::DataStoreEvents {
    using Buffer = platform::dw::Buffer;
    using SqlKind = platform::dw::SqlKind;

    // One record per sqlpreview call; sql holds a copy of the statement text as it was passed in.
    struct Preview {
        SqlKind kind;
        std::string sql;
        Buffer buffer;
        long row;
    };
    struct Error {
        long code;
        std::string text;
        std::string sql;
        Buffer buffer;
        long row;
    };

    std::vector<Preview> previews;
    std::vector<Error> errors;
    int retrievestarts = 0;
    int updatestarts = 0;
    long retrieveend_rows = -1;  // -1: not raised
    std::vector<long> updateend_counts;  // inserted, updated, deleted; empty: not raised

    long retrievestart_answer = 0;
    long updatestart_answer = 0;
    // Runs inside updatestart before its answer is returned, so a test can act at the moment a
    // save begins.
    std::function<void()> on_updatestart;
    // Answer to the n-th preview (0-based); 0 when unset.
    std::function<long(size_t, const Preview&)> preview_answer;

    long retrievestart() override {
        ++retrievestarts;
        return retrievestart_answer;
    }
    void retrieveend(long rows) override { retrieveend_rows = rows; }
    long sqlpreview(SqlKind kind, std::string& sql, Buffer buffer, long row) override {
        previews.push_back({kind, sql, buffer, row});
        // The index is the record's position, so the first preview is 0 and the third is 2;
        // without preview_answer every preview answers 0.
        return preview_answer ? preview_answer(previews.size() - 1, previews.back()) : 0;
    }
    long updatestart() override {
        ++updatestarts;
        if (on_updatestart) on_updatestart();
        return updatestart_answer;
    }
    void updateend(long inserted, long updated, long deleted) override {
        updateend_counts = {inserted, updated, deleted};
    }
    long dberror(long code, std::string_view text, std::string_view sql, Buffer buffer,
                 long row) override {
        errors.push_back({code, std::string(text), std::string(sql), buffer, row});
        return 0;
    }

    // The statement texts of all previews, in the order they were raised.
    std::vector<std::string> sql_texts() const {
        std::vector<std::string> out;
        for (const Preview& p : previews) out.push_back(p.sql);
        return out;
    }
};

}  // namespace hdtest
