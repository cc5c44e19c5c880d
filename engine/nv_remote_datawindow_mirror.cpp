// The DataWindow operation mirror, rows and properties: one engine call on
// the page's DataStore each, then the vote that allows the commit.
#include <algorithm>
#include <utility>

#include "engine/nv_remote_datawindow.h"

namespace {

int16_t i16(long v) { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }
int32_t i32(long v) { return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Looks the column up by name on the bound DataStore and returns the engine's number directly;
// unlike the public operations below, this helper does not pass its answer through of_voted.
int nv_remote_datawindow::of_colnum(const std::string& as_column) const {
    return ids_datastore.column_number(as_column);
}

// Each one-liner like this asks the DataStore once, narrows the answer with i32 or i16 so it fits
// the declared result type, and returns whatever of_voted hands back for that value.
int32_t nv_remote_datawindow::deletedcount() { return of_voted(i32(ids_datastore.deleted_count())); }
int16_t nv_remote_datawindow::getcolumn() { return of_voted(i16(ids_datastore.get_column())); }
std::string nv_remote_datawindow::getcolumnname() {
    // The current column's name takes two engine calls: first the current column number, then the
    // name for that number.
    return of_voted(ids_datastore.column_name(ids_datastore.get_column()));
}
int32_t nv_remote_datawindow::filteredcount() { return of_voted(i32(ids_datastore.filtered_count())); }

std::string nv_remote_datawindow::getformat(const std::string& as_column) {
    return of_voted(ids_datastore.describe(as_column + ".format"));
}
std::string nv_remote_datawindow::getformatbycolnum(int16_t ai_column) {
    // The number is turned into a name and that name's ".format" property is described, so this
    // reads the same property as getformat.
    return of_voted(ids_datastore.describe(ids_datastore.column_name(ai_column) + ".format"));
}
int16_t nv_remote_datawindow::setformat(const std::string& as_column, const std::string& as_format) {
    // modify answers an empty string on success and error text otherwise, which maps to 1 or -1;
    // the format is escaped so a quote in it cannot close the single-quoted value early, for
    // example it's becomes it~'s.
    return of_voted(int16_t(
        ids_datastore.modify(as_column + ".format='" + of_escapequotes(as_format) + "'").empty() ? 1 : -1));
}
int16_t nv_remote_datawindow::setformatbycolnum(int16_t ai_column, const std::string& as_format) {
    // Delegates after turning the number into a name, so the vote happens once, inside setformat,
    // not twice.
    return setformat(ids_datastore.column_name(ai_column), as_format);
}

std::string nv_remote_datawindow::getvalidate(const std::string& as_column) {
    return of_voted(ids_datastore.describe(as_column + ".validation"));
}
std::string nv_remote_datawindow::getvalidatebycolnum(int16_t ai_column) {
    return getvalidate(ids_datastore.column_name(ai_column));
}
int16_t nv_remote_datawindow::setvalidate(const std::string& as_column, const std::string& as_rule) {
    // Same scheme as setformat, applied to the column's ".validation" property.
    return of_voted(int16_t(
        ids_datastore.modify(as_column + ".validation='" + of_escapequotes(as_rule) + "'").empty() ? 1 : -1));
}
int16_t nv_remote_datawindow::setvalidatebycolnum(int16_t ai_column, const std::string& as_rule) {
    return setvalidate(ids_datastore.column_name(ai_column), as_rule);
}

// Code-table entries as "display<TAB>data", numbered from 1.
std::string nv_remote_datawindow::getvalue(const std::string& as_column, int16_t ai_index) {
    // Starts empty, so a missing definition, an unknown column or an out-of-range index all vote
    // and return an empty string.
    std::string out;
    // std::as_const selects the const overload of definition(), since this path only reads the
    // code table.
    if (const platform::dw::Definition* def = std::as_const(ids_datastore).definition()) {
        int col = def->column_index(as_column);
        if (col >= 0) {
            const auto& values = def->columns[static_cast<size_t>(col)].values;
            // The index is 1-based: with three entries, 1 to 3 are valid and both 0 and 4 give the
            // empty string.
            if (ai_index >= 1 && static_cast<size_t>(ai_index) <= values.size()) {
                const auto& e = values[static_cast<size_t>(ai_index) - 1];
                out = e.display + "\t" + e.data;
            }
        }
    }
    return of_voted(out);
}
std::string nv_remote_datawindow::getvaluebycolnum(int16_t ai_column, int16_t ai_index) {
    return getvalue(ids_datastore.column_name(ai_column), ai_index);
}

// Replaces entry ai_index, or appends it as the next one; the value is
// "display<TAB>data" (without a TAB both are the text).
int16_t nv_remote_datawindow::setvalue(const std::string& as_column, int16_t ai_index,
                                       const std::string& as_value) {
    // Stays -1 unless an entry is actually replaced or appended.
    int16_t rc = -1;
    if (platform::dw::Definition* def = ids_datastore.definition()) {
        int col = def->column_index(as_column);
        if (col >= 0) {
            auto& values = def->columns[static_cast<size_t>(col)].values;
            size_t tab = as_value.find('\t');
            platform::dw::CodeEntry e{as_value.substr(0, tab),
                                      tab == std::string::npos ? as_value : as_value.substr(tab + 1)};
            if (ai_index >= 1 && static_cast<size_t>(ai_index) <= values.size()) {
                values[static_cast<size_t>(ai_index) - 1] = std::move(e);
                rc = 1;
            } else if (ai_index >= 1 && static_cast<size_t>(ai_index) == values.size() + 1) {
                // Only the position just past the end appends: with three entries, index 4 adds a
                // fourth, while index 5 gives -1, so the table never gets gaps.
                values.push_back(std::move(e));
                rc = 1;
            }
        }
    }
    return of_voted(rc);
}
int16_t nv_remote_datawindow::setvaluebycolnum(int16_t ai_column, int16_t ai_index,
                                               const std::string& as_value) {
    return setvalue(ids_datastore.column_name(ai_column), ai_index, as_value);
}
int16_t nv_remote_datawindow::clearvaluesbycolnum(int16_t ai_column) {
    return clearvalues(ids_datastore.column_name(ai_column));
}

int32_t nv_remote_datawindow::getrow() { return of_voted(i32(ids_datastore.get_row())); }
// This engine has no group bands: nothing to recalculate, no group to find.
int16_t nv_remote_datawindow::groupcalc() { return of_voted(int16_t{1}); }
int32_t nv_remote_datawindow::findgroupchange(int32_t al_row, int16_t ai_level) {
    return of_voted(int32_t{-1});
}
int32_t nv_remote_datawindow::importstring(const std::string& as_string) {
    return of_voted(i32(ids_datastore.import_string(as_string)));
}
int32_t nv_remote_datawindow::importstringex(const std::string& as_string, int32_t al_startrow,
                                             int32_t al_endrow, int32_t al_startcolumn, int32_t al_endcolumn,
                                             int32_t al_dwstartcolumn) {
    // The range arguments are forwarded unchanged to the engine's ranged import overload; only its
    // answer is saturated.
    return of_voted(i32(ids_datastore.import_string(as_string, al_startrow, al_endrow, al_startcolumn,
                                                    al_endcolumn, al_dwstartcolumn)));
}
int32_t nv_remote_datawindow::modifiedcount() { return of_voted(i32(ids_datastore.modified_count())); }
int16_t nv_remote_datawindow::reset() { return of_voted(i16(ids_datastore.reset())); }
int16_t nv_remote_datawindow::resetupdate() { return of_voted(i16(ids_datastore.reset_update())); }
int32_t nv_remote_datawindow::rowcount() { return of_voted(i32(ids_datastore.row_count())); }
int16_t nv_remote_datawindow::setcolumn(const std::string& as_column) {
    return of_voted(i16(ids_datastore.set_column(as_column)));
}
int16_t nv_remote_datawindow::setcolumnbycolnum(int16_t ai_column) {
    // The cast to int selects the by-number overload of set_column rather than the by-name one.
    return of_voted(i16(ids_datastore.set_column(static_cast<int>(ai_column))));
}
int16_t nv_remote_datawindow::setfilter(const std::string& as_format) {
    return of_voted(i16(ids_datastore.set_filter(as_format)));
}
std::string nv_remote_datawindow::describe(const std::string& as_syntax) {
    return of_voted(ids_datastore.describe(as_syntax));
}
int16_t nv_remote_datawindow::deleterow(int32_t al_row) {
    return of_voted(i16(ids_datastore.delete_row(al_row)));
}
int32_t nv_remote_datawindow::find(const std::string& as_expression, int32_t al_start, int32_t al_end) {
    return of_voted(i32(ids_datastore.find(as_expression, al_start, al_end)));
}
int32_t nv_remote_datawindow::insertrow(int32_t al_row) {
    return of_voted(i32(ids_datastore.insert_row(al_row)));
}
int16_t nv_remote_datawindow::reselectrow(int32_t al_row) {
    return of_voted(i16(ids_datastore.reselect_row(al_row)));
}

// Moves an object to another band; the stacking order is not kept by this
// engine, so ab_bringtofront changes nothing.
int16_t nv_remote_datawindow::setposition(const std::string& as_objectname, const std::string& as_band,
                                          bool ab_bringtofront) {
    // Stays -1 unless the object exists and the band name is either empty or names a band of the
    // definition.
    int16_t rc = -1;
    if (platform::dw::Definition* def = ids_datastore.definition()) {
        platform::dw::ObjectDef* obj = def->find_object(as_objectname);
        if (obj && (as_band.empty() || def->find_band(as_band))) {
            // An empty band name finds no band, so the object stays where it is and the call still
            // answers 1.
            if (const platform::dw::BandDef* band = def->find_band(as_band)) obj->band = band->name;
            rc = 1;
        }
    }
    return of_voted(rc);
}
int16_t nv_remote_datawindow::setrow(int32_t al_row) { return of_voted(i16(ids_datastore.set_row(al_row))); }
int16_t nv_remote_datawindow::setsort(const std::string& as_format) {
    return of_voted(i16(ids_datastore.set_sort(as_format)));
}
int16_t nv_remote_datawindow::setsqlselect(const std::string& as_statement) {
    return of_voted(i16(ids_datastore.set_select(as_statement)));
}
int16_t nv_remote_datawindow::filter() { return of_voted(i16(ids_datastore.filter())); }
int16_t nv_remote_datawindow::sort() { return of_voted(i16(ids_datastore.sort())); }

// Rows keep the band's height in generated HTML: a valid range is accepted
// and changes nothing.
int16_t nv_remote_datawindow::setdetailheight(int32_t al_startrow, int32_t al_endrow, int32_t al_height) {
    // With 10 rows, rows 1 to 10 at height 0 pass; 5 to 4, 1 to 11 or a negative height give -1.
    bool valid = al_startrow >= 1 && al_endrow >= al_startrow && al_endrow <= ids_datastore.row_count() &&
                 al_height >= 0;
    return of_voted(int16_t(valid ? 1 : -1));
}

int16_t nv_remote_datawindow::rowsdiscard(int32_t al_startrow, int32_t al_endrow,
                                          const std::string& as_dwbuffer) {
    auto buffer = of_convertstringtodwbuffer(as_dwbuffer);
    // When the buffer name does not convert, the result is -1 and rows_discard is never called, so
    // no rows change.
    return of_voted(int16_t(buffer ? i16(ids_datastore.rows_discard(al_startrow, al_endrow, *buffer)) : -1));
}

int16_t nv_remote_datawindow::saveas(const std::string& as_filename, const std::string& as_saveastype,
                                     bool ab_colheading) {
    auto type = of_convertstringtosaveastype(as_saveastype);
    // Same guard as rowsdiscard: an unconverted type name answers -1 and nothing is saved.
    return of_voted(int16_t(type ? i16(ids_datastore.save_as(as_filename, *type, ab_colheading)) : -1));
}
