// The HTML generator's working state, shared by the page code
// (html_render.cpp) and the control code (html_render_controls.cpp).
// Not part of the public interface.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dw/html_internal.h"

namespace platform::dw {

class HtmlRenderer {
public:
    HtmlRenderer(DataStore& ds, const Definition& def, HtmlState& state);
    // The whole fragment: form, bands, client object and runtime.
    std::string render();

    // ---- used by the control code ----
    // One presentation object of a band instance: row is the DataStore row
    // (0 for none), index the rendered row index (-1 outside the detail band).
    void control(const ObjectDef& o, long row, int index);

private:
    void band(std::string_view name, long row, int index);
    void client_script();
    void client_rows();
    void client_columns();
    void client_controls();
    std::string self_link(long row);
    std::string prop(const ObjectDef& o, std::string_view key, long row);
    double number_prop(const ObjectDef& o, std::string_view key, long row, double fallback);
    bool flag_prop(const ObjectDef& o, std::string_view key, long row, bool fallback);
    std::string band_prop(const BandDef& b, std::string_view key, long row);
    std::string box_style(const ObjectDef& o, long row);
    std::string compute_style(const ObjectDef& o, long row);
    std::string element_id(const ObjectDef& o, int index) const;
    std::string events_attrs(const ObjectDef& o, long row, std::string_view kind);
    std::string link_open(const ObjectDef& o, long row);
    std::string link_args(std::string_view spec, long row);

    void text_control(const ObjectDef& o, long row, int index);
    void compute_control(const ObjectDef& o, long row, int index);
    void picture_control(const ObjectDef& o, long row, int index);
    void button_control(const ObjectDef& o, long row, int index);
    void shape_control(const ObjectDef& o, long row);
    void column_control(const ObjectDef& o, long row, int index);
    void column_input(const ObjectDef& o, const ColumnDef& c, int col, long row, int index,
                      const std::string& style, const std::string& extra);
    void select_options(const ObjectDef& o, const ColumnDef& c, const Value& v);

    DataStore& ds_;
    const Definition& def_;
    HtmlState& state_;
    std::unordered_map<std::string, std::vector<const ObjectDef*>> bands_;  // objects by band
    std::string name_;     // the client object's name
    double unit_ = 1.0;    // definition units to pixels
    long first_ = 1, last_ = 0;  // shown rows
    bool client_events_ = true;
    std::string out_;
    ContextState ctx_;
    std::unordered_map<const ObjectDef*, std::string> styles_;  // row-independent styles
};

// True when the name can stand as a JavaScript identifier and an element id.
bool is_plain_name(std::string_view s);

}  // namespace platform::dw
