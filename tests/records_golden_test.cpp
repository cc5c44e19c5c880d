// The record pages as they are answered, compared with stored pages
// (tests/golden/records): every page of hdrecords for a technician with
// every right and for a user who may only read and delete, and the text of
// every member that returns script by contract. What differs from one run
// to the next is masked: the sealed context (a fresh nonce) and the
// client model's rows (stamps of the time of the request); the demo data is
// dated around a fixed time.
// HD_GOLDEN_UPDATE=1 rewrites the stored pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "record_pages_test_util.h"
#include "platform/dw/html/html.h"

// See call_page_test.cpp: the sanitizer's TLS interception misreads a loaded
// library's block.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace fs = std::filesystem;
namespace pa = platform::automation;
using hdtest::rights;

// Built from __FILE__, so the stored pages are found beside this source file whatever the working
// directory of the run.
const fs::path kGolden = fs::path(__FILE__).parent_path() / "golden" / "records";

// Reads the whole file in binary mode so CR bytes are compared as stored; check asserts the file
// exists before calling this.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what stands between open and close (from the first open on) by
// marker, each time.
void mask_between(std::string& text, const std::string& open, const std::string& close, const std::string& marker) {
    // Resumes the search just past the inserted marker, so each later occurrence of open is masked
    // and the marker itself is never searched again; an open with no close after it ends the
    // masking and leaves the rest as it is.
    size_t at = 0;
    while ((at = text.find(open, at)) != std::string::npos) {
        const size_t body = at + open.size();
        const size_t end = text.find(close, body);
        if (end == std::string::npos) return;
        // Only the text between the delimiters is replaced, so ",ctx:\"abc\"" becomes
        // ",ctx:\"CONTEXT\"" and the delimiters stay in the page.
        text.replace(body, end - body, marker);
        at = body + marker.size();
    }
}

// Order matters: the runtime address goes first, then whole script bodies opened by "<script>\n",
// and the context and row masks then apply to whatever text those left.
std::string masked(std::string html) {
    // The runtime's address changes with every change of the runtime.
    const std::string_view address = platform::dw::client_runtime_address();
    for (size_t at = html.find(address); at != std::string::npos; at = html.find(address, at))
        html.replace(at, address.size(), "RUNTIME");
    mask_between(html, "<script>\n", "\n</script>", "RUNTIME");
    mask_between(html, ",ctx:\"", "\"", "CONTEXT");
    // The close includes "]});\n</script>", so brackets inside the rows do not end the mask early;
    // only the first such close after ",rows:[" does.
    mask_between(html, ",rows:[", "]});\n</script>", "ROWS");
    return html;
}

class RecordsGolden : public hdtest::RecordPagesTest {
protected:
    // Every test of this fixture loads the hdrecords library, and record_client registers it once
    // for the program.
    RecordsGolden() : RecordPagesTest(HD_TEST_LIB_HDRECORDS) {}

    // A fixed time makes the demo data's dates the same on every run; the base fixture uses the
    // wall clock.
    platform::DateTime demo_now() override {
        return platform::DateTime{platform::Date{2026, 3, 9}, platform::Time{10, 30, 0, 0}};
    }

    // Compares text with the stored file name (or writes it).
    void check(const std::string& name, const std::string& text) {
        const fs::path file = kGolden / (name + ".html");
        // Only the exact value "1" rewrites; any other value compares. A rewrite returns without
        // comparing, so such a run never fails here.
        if (const char* update = std::getenv("HD_GOLDEN_UPDATE"); update && std::string(update) == "1") {
            fs::create_directories(kGolden);
            std::ofstream(file, std::ios::binary) << text;
            return;
        }
        // ASSERT in this void helper leaves only check, so check_page's later pages still run.
        ASSERT_TRUE(fs::exists(file)) << file << " is missing (HD_GOLDEN_UPDATE=1 writes it)";
        const std::string stored = read_file(file);
        if (stored == text) return;
        // Finds the first differing byte; when one text is a prefix of the other, at ends at the
        // shorter length.
        size_t at = 0;
        while (at < stored.size() && at < text.size() && stored[at] == text[at]) ++at;
        // The excerpt starts 200 bytes before the difference, so a difference at byte 1000 shows
        // bytes 800 to 1199 of both texts; near the start it begins at 0.
        const size_t from = at > 200 ? at - 200 : 0;
        ADD_FAILURE() << name << " differs at byte " << at << "\nstored: " << stored.substr(from, 400)
                      << "\nnow:    " << text.substr(from, 400);
    }

    // A page and the script members' texts of the same component after it.
    struct Page {
        // The stem of the stored file under kGolden.
        const char* name;
        const char* progid;
        // The argument string, built with the fixture's tech, support or customer_user helpers.
        std::string args;
        // Members called on the same component after onetripex, so their text reflects what the
        // page call left behind.
        std::vector<const char*> members;
    };
    void check_page(const Page& p) {
        pa::Component page;
        ASSERT_EQ(client().create(p.progid, page), 0) << client().last_error();
        // The same argument layout as the fixture's request, with empty action and context, but
        // failures assert instead of turning into "failure <code>" text.
        std::vector<pa::Variant> args = {pa::Variant("dwClient"), pa::Variant(p.args), pa::Variant("Mozilla/5.0"),
                                         pa::Variant("qvPage.asp"), pa::Variant(""),   pa::Variant(""),
                                         pa::Variant("")};
        pa::Variant html;
        ASSERT_EQ(page.call("onetripex", args, &html), 0) << p.name;
        std::string text = masked(html.to_display());
        for (const char* member : p.members) {
            std::vector<pa::Variant> margs;
            // Only these two members take arguments; every other member is called with none.
            if (std::string(member) == "of_getitemchangedjavascript") margs = {pa::Variant("(Not <Assigned>)")};
            // The message carries quotes and a closing script tag, so the stored text records how
            // the member renders them.
            if (std::string(member) == "of_getmandatoryjavascript")
                margs = {pa::Variant(int16_t{1}), pa::Variant("cust_ref"), pa::Variant("cust_ref_0"),
                         pa::Variant("Enter the 'reference' </script>")};
            pa::Variant script;
            ASSERT_EQ(page.call(member, margs, &script), 0) << p.name << " " << member;
            // The header line keeps each member's script apart in the one stored file.
            text += "\n==== " + std::string(member) + " ====\n" + script.to_display();
        }
        check(p.name, text);
    }
};

// The four members whose scripts the form pages are compared on; form_members appends
// page-specific extras.
constexpr const char* kForm[] = {"of_getjavascript", "of_getonsubmitjavascript", "of_getitemchangedjavascript",
                                 "of_getsetfocusjavascript"};

std::vector<const char*> form_members(std::initializer_list<const char*> more = {}) {
    std::vector<const char*> out(std::begin(kForm), std::end(kForm));
    out.insert(out.end(), more);
    return out;
}

TEST_P(RecordsGolden, CustomerPages) {
    const std::vector<Page> pages = {
        {"customer_list", "Pelto.nv_list_customers", tech(),
         {"of_getclickedjavascript", "of_getbuttonclickedjavascript"}},
        {"customer", "Pelto.nv_mnt_customers", tech("1"), form_members({"of_getmandatoryjavascript"})},
        {"customer_new", "Pelto.nv_mnt_customers", tech(), {}},
        {"customer_unknown", "Pelto.nv_mnt_customers", tech("9999"), {}},
        {"contact_list", "Pelto.nv_list_customer_contacts", tech("1"),
         {"of_getjavascript", "of_getclickedjavascript", "of_getbuttonclickedjavascript"}},
        {"contact", "Pelto.nv_mnt_customer_contacts", tech("1\nCarol Baker"),
         form_members({"of_getclickedjavascript", "of_getmandatoryjavascript"})},
        {"contact_new", "Pelto.nv_mnt_customer_contacts", tech("1"), {}},
        {"customer_notes", "Pelto.nv_mnt_customer_notes", tech("1"), {}},
        {"customer_notes_none", "Pelto.nv_mnt_customer_notes", tech("9999"), {}},
        {"customer_refused", "Pelto.nv_mnt_customers", customer_user("1"), {}},
    };
    for (const Page& p : pages) check_page(p);
    // Read and delete only.
    support_rights(rights({43, 46, 49}));
    const std::vector<Page> reader = {
        {"customer_read", "Pelto.nv_mnt_customers", support("1"), form_members()},
        {"contact_read", "Pelto.nv_mnt_customer_contacts", support("1\nCarol Baker"), {}},
        {"customer_notes_read", "Pelto.nv_mnt_customer_notes", support("1"), {}},
        {"contact_list_read", "Pelto.nv_list_customer_contacts", support("1"), {}},
        {"customer_list_read", "Pelto.nv_list_customers", support(), {}},
    };
    for (const Page& p : reader) check_page(p);
}

TEST_P(RecordsGolden, ProductPages) {
    const std::vector<Page> pages = {
        {"product_list", "Pelto.nv_list_products", tech(),
         {"of_getclickedjavascript", "of_getbuttonclickedjavascript"}},
        {"product_list_customer", "Pelto.nv_list_products", customer_user(), {}},
        {"product", "Pelto.nv_mnt_products", tech("1"), form_members()},
        {"product_new", "Pelto.nv_mnt_products", tech(), {}},
        {"product_notes", "Pelto.nv_mnt_product_notes", tech("1"), {}},
        {"product_refused", "Pelto.nv_mnt_products", customer_user("1"), {}},
    };
    for (const Page& p : pages) check_page(p);
    // Set after the technician pages, which run as TECH or the customer user and are unaffected.
    support_rights(rights({68}));
    const std::vector<Page> reader = {
        {"product_read", "Pelto.nv_mnt_products", support("1"), {}},
        {"product_notes_read", "Pelto.nv_mnt_product_notes", support("1"), {}},
    };
    for (const Page& p : reader) check_page(p);
}

TEST_P(RecordsGolden, CustomerProductPages) {
    const std::vector<Page> pages = {
        {"holding_list", "Pelto.nv_list_customer_products", tech("2"),
         {"of_getjavascript", "of_getclickedjavascript", "of_getbuttonclickedjavascript"}},
        {"holding", "Pelto.nv_mnt_customer_products", tech("2\n2\nPB-2001"), form_members()},
        {"holdings_of_product", "Pelto.nv_mnt_customer_products", tech("2\n2"), {}},
        {"holding_new", "Pelto.nv_mnt_customer_products", tech("2"), {}},
    };
    for (const Page& p : pages) check_page(p);
    support_rights(rights({46}));
    check_page({"holding_read", "Pelto.nv_mnt_customer_products", support("2\n2\nPB-2001"), {}});
}

// The stored file names carry no database parameter, so each database the fixture runs on must
// answer byte-identical pages.
HD_INSTANTIATE_DB_TEST(RecordsGolden);

}  // namespace
