// The HTML generator's working state, shared by the page code
// (html_render.cpp), the control code (html_render_controls.cpp,
// html_render_columns.cpp) and the client object (html_client.cpp).
// Not part of the public interface.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/html/html_plan.h"

namespace platform::dw {

class HtmlRenderer {
public:
    HtmlRenderer(DataStore& ds, const Definition& def, HtmlState& state);
    // The whole fragment: form, bands, client object and runtime.
    std::string render();

private:
    // A band with its plan: the objects drawn in it, in definition order.
    struct BandPlan {
        std::string_view name;
        const BandDef* def = nullptr;
        Slot height, color;
        std::vector<ObjectPlan*> objects;
        bool needed_fixed = true;  // no object's y or height has an expression
        double needed = -1;        // the height its controls need, once known
    };
    // ---- properties (html_render.cpp) ----
    const Slot* slot(const ObjectPlan& p, Key k) const {
        const std::uint8_t at = p.at[static_cast<size_t>(k)];
        return at ? &slots_[p.first_slot + at - 1] : nullptr;
    }
    // The property's text for the row: its expression's value when it has
    // one that evaluates, else its fixed value; "" when missing. The view
    // may point into scratch.
    std::string_view text(const Slot* s, long row, std::string& scratch) {
        if (!s || !s->prop) return {};
        if (!s->expr) return s->prop->value;
        return evaluated_text(*s, row, scratch);
    }
    std::string_view text(const ObjectPlan& p, Key k, long row, std::string& scratch) {
        return text(slot(p, k), row, scratch);
    }
    // parse_number of the property's text; kNoNumber when missing or not a
    // number (the numbers it gives are always finite).
    double raw_number(const ObjectPlan& p, Key k, long row) {
        const Slot* s = slot(p, k);
        if (!s) return kNoNumber;
        if (!s->expr) return s->number;
        return evaluated_number(*s, row);
    }
    // The property as a number, else fallback.
    double number(const ObjectPlan& p, Key k, long row, double fallback) {
        const double n = raw_number(p, k, row);
        return std::isnan(n) ? fallback : n;
    }
    // The property read by read_flag, else fallback.
    bool flag(const ObjectPlan& p, Key k, long row, bool fallback) {
        const Slot* s = slot(p, k);
        if (!s) return fallback;
        if (!s->expr) return s->flag < 0 ? fallback : s->flag != 0;
        return evaluated_flag(*s, row, fallback);
    }
    std::string_view evaluated_text(const Slot& s, long row, std::string& scratch);
    double evaluated_number(const Slot& s, long row);
    bool evaluated_flag(const Slot& s, long row, bool fallback);
    [[nodiscard]] bool evaluate(const Expression* e, long row, Value& out);

    // ---- the page (html_render.cpp) ----
    void band(BandPlan& b, long row, int index);
    void draw(ObjectPlan& p, long row, int index);
    const std::string& self_link();

    // ---- the client object (html_client.cpp) ----
    void client_script();
    void client_rows();
    void client_columns();
    void client_controls();
    std::vector<bool> client_only_columns() const;
    std::vector<std::vector<size_t>> rule_columns() const;

    // ---- controls (html_render_controls.cpp) ----
    // Objects of the detail band are drawn once per shown row; pieces of
    // them that do not change are kept only then.
    bool repeated(const ObjectPlan& p) const { return p.in_detail && last_ > first_; }
    void put_style(ObjectPlan& p, long row);
    void make_style(const ObjectPlan& p, long row, std::string& s, bool css = false);
    bool shared_style(ObjectPlan& p);
    void put_class(ObjectPlan& p, long row, std::string_view cls);
    void put_inline_style(ObjectPlan& p, long row);
    void put_id(const ObjectPlan& p);
    void put_events(ObjectPlan& p, long row, std::string_view kind);
    void open_control(const char* open, std::string_view cls, ObjectPlan& p, long row, const char* event);
    bool put_link_open(ObjectPlan& p, long row);
    void parse_link_args(std::string_view link_args, std::vector<LinkArg>& out);
    void put_link_args(const std::vector<LinkArg>& args, long row, std::string& out,
                       std::string_view sep);
    void text_control(ObjectPlan& p, long row);
    void compute_control(ObjectPlan& p, long row);
    void picture_control(ObjectPlan& p, long row);
    void button_control(ObjectPlan& p, long row);
    void shape_control(ObjectPlan& p, long row);

    // ---- column controls (html_render_columns.cpp) ----
    void column_control(ObjectPlan& p, long row, int index);
    void column_input(ObjectPlan& p, const ColumnDef& c, const Value& v, std::string_view edit,
                      long row);
    void put_input_attrs(ObjectPlan& p, long row);
    void select_options(ObjectPlan& p, const ColumnDef& c, const Value& v, bool only_chosen);
    const std::vector<std::optional<Value>>& codes(ObjectPlan& p, const ColumnDef& c);
    std::string_view edit_style(ObjectPlan& p, long row);

    DataStore& ds_;
    const Definition& def_;
    HtmlState& state_;
    std::vector<ObjectPlan> plans_;  // every object that is not destroyed
    std::vector<Slot> slots_;
    enum BandIndex { kHeader, kDetail, kSummary, kFooter };
    BandPlan bands_[4];              // in BandIndex order
    std::string name_;               // the client object's name
    double unit_ = 1.0;              // definition units to pixels
    long first_ = 1, last_ = 0;      // shown rows
    long rows_ = 0;                  // rows of the primary buffer
    bool client_events_ = true;
    bool preview_ = false;
    bool self_link_made_ = false;
    std::string self_link_;
    std::string out_;
    // The rules of the styles drawn alike on every row, put in one <style>
    // block at css_at_ when the bands are done.
    std::string css_;
    size_t css_at_ = 0;
    ContextState ctx_;
    // Of each shown row, the columns a drawn column control shows (one flag
    // per column, row by row): only those reach the browser's rows.
    std::vector<unsigned char> drawn_;
    // Of the band instance being drawn: ` data-dwrow="<row>"`, and "_<i>"
    // (empty outside the detail band).
    std::string row_attr_, index_suffix_;
    // Reused buffers, so that per-row texts need no allocation.
    std::string scratch_[5];
    std::vector<LinkArg> args_;
};

// True when the name can stand as a JavaScript identifier and an element id.
bool is_plain_name(std::string_view s);

}  // namespace platform::dw
