// The English texts of language.ini, section by section.
#include "config/language_defaults.h"


#include "platform/ini.h"

namespace config {

namespace {

// Each entry's three views point into string literals with static storage, so the table, and any
// span over it, stay valid for the whole run and need no copying. The order of entries is the
// order in which language_ini_text tries the keys. A section can appear in more than one run of
// entries (call details tab is interrupted by additional calls tab); where a key lands within its
// section is left to platform::ini::set_value. No section and key pair repeats; if one did, the
// second would be skipped once the first was in the text. Placeholders such as %s are written as
// plain text, as they stand here.
constexpr LanguageText kTexts[] = {
    // The page chrome: menus, buttons, message pages, the logon form.
    {"about", "title", "About Pelliton"},
    {"main menu", "support", "Support"},
    {"main menu", "maintenance", "Maintenance"},
    {"menutools", "changepass", "Change Password"},
    {"toolbar buttons", "logoff", "Log Off"},
    {"toolbar buttons", "customers", "Customers"},
    {"toolbar buttons", "products", "Products"},
    {"web menu", "mysupport", "My Support"},
    // Also the call page's title, whose own default reads "Log a Support Call".
    {"support menu", "logcall", "Log A Call"},
    {"support menu", "viewall", "View All Calls"},
    {"support menu", "viewopen", "View Open Calls"},
    {"support menu", "knowledge", "Knowledge Base"},
    {"web buttons", "prior", "Prior"},
    {"web buttons", "next", "Next"},
    {"web buttons", "submit", "Submit"},
    {"web buttons", "login", "Login"},
    {"web items", "sessionended", "Your session has been terminated."},
    {"web items", "reenter", "Re-Enter"},
    {"web items", "nodisplay", "Call details cannot be displayed."},
    {"web items", "tryagain", "Try Again"},
    {"web items", "return", "Return"},
    {"web items", "changesdetected",
     "Changes have been detected,if you continue you will lose these changes. Continue?"},
    {"web items", "newrecord", "You must save this record before you continue."},
    {"logon", "username", "Username"},
    {"logon", "password", "Password"},
    {"logon", "incorrect", "Either the username and/or password entered are incorrect."},
    {"common dialogs", "norights", "Insufficient Rights"},
    {"common dialogs", "savefailed", "The changes could not be saved."},
    {"common dialogs", "musthavevalue", "Please enter a value for %s"},
    {"common dialogs", "invalid", "Invalid '%s'"},
    {"common dialogs", "notoffered", "Please choose one of the values offered for"},
    {"common dialogs", "alreadyexists", "This record already exists"},
    {"common dialogs", "referenced1", "This record is referenced in another table."},
    {"common dialogs", "referenced2", "To prevent it from being selected from other screens, mark it 'Out of Use'"},
    {"common dialogs", "unabletoupdate", "Unable to update this record as another user has already modified it."},
    {"invalid", "musthavevalue", "Invalid '%s'"},
    {"general items", "none", "(None)"},
    {"general items", "notassigned", "(Not Assigned)"},
    {"general items", "pleaseselect", "(Please Select)"},

    // The call page: tabs, labels (the forms' own texts, without the colon
    // the page adds), field names of the script's messages, date rules.
    {"call details tab", "tabname", "Call Details"},
    {"additional calls tab", "tabname", "Additional Calls"},
    {"call details tab", "number", "Number"},
    {"call details tab", "datelogged", "Date Logged"},
    {"call details tab", "contactname", "Contact Name"},
    {"call details tab", "description", "Call Description"},
    {"call details tab", "problem", "Problem"},
    {"call details tab", "solution", "Solution"},
    {"call details tab", "contract", "Contract"},
    {"call details tab", "outofhours", "Out Of Hours"},
    {"call details tab", "assignedto", "Assigned To"},
    {"call details tab", "callduration", "Call Duration"},
    {"call details tab", "totalduration", "Total Duration"},
    {"call details tab", "duedate", "Due Date"},
    {"call details tab", "callclosed", "Call Closed"},
    {"call details tab", "dateclosed", "Date Closed"},
    {"call details tab", "product", "Product"},
    {"call details tab", "serialno", "Serial No"},
    {"call details tab", "category", "Call Category"},
    {"call details tab", "subcategory", "Sub Category"},
    {"call details tab", "calltype", "Call Type"},
    {"call details tab", "callstatus", "Call Status"},
    {"call details tab", "callpriority", "Call Priority"},
    {"call details tab", "message01", "Date Logged cannot be greater than current date"},
    {"call details tab", "message02", "Time Logged cannot be greater than current time"},
    {"call details tab", "message03", "Date Logged cannot be greater than Date Logged of first Additional Call"},
    {"call details tab", "message04", "Time Logged must be less than Time Logged of first Additional Call"},
    {"call details tab", "message05", "Date Closed cannot be greater than current date"},
    {"call details tab", "message06", "Time Closed cannot be greater than current time"},
    {"call details tab", "message07", "Date Closed cannot be less than Date Logged"},
    {"call details tab", "message08", "Time Closed must be greater than Time Logged"},
    {"call details tab", "message09", "Date closed cannot be less than date logged of last additional call"},
    {"call details tab", "message10", "Time closed cannot be less than time logged of last additional call"},
    {"call details tab", "message11", "Total Duration cannot be less than Call Duration"},
    {"call types", "singular", "Call Type"},
    {"call categories", "singular", "Call Category"},
    {"sub categories", "singular", "Sub Category"},
    {"product details tab", "singular", "Product"},
    {"serial details tab", "singular", "Serial"},
    {"customer products tab", "serialno", "Serial No"},
    {"customer details tab", "singular", "Customer"},
    {"call status", "key", "Call Status"},
    {"call priority", "key", "Call Priority"},

    // The rights forms' labels.
    {"Profiles Maintenance Tab", "addcustomer", "Add Customer"},
    {"Profiles Maintenance Tab", "editcustomer", "Edit Customer"},
    {"Profiles Maintenance Tab", "deletecustomer", "Delete Customer"},
    {"Profiles Maintenance Tab", "addcustproduct", "Add Customer Product"},
    {"Profiles Maintenance Tab", "editcustproduct", "Edit Customer Product"},
    {"Profiles Maintenance Tab", "deletecustproduct", "Delete Customer Product"},
    {"Profiles Maintenance Tab", "addcontact", "Add Contact"},
    {"Profiles Maintenance Tab", "editcontact", "Edit Contact"},
    {"Profiles Maintenance Tab", "deletecontact", "Delete Contact"},
    {"Profiles Maintenance Tab", "editnotes", "Edit Notes"},
    {"Profiles Maintenance Tab", "addrelatedfile", "Add Related File"},
    {"Profiles Maintenance Tab", "editrelatedfile", "Edit Related File"},
    {"Profiles Maintenance Tab", "deleterelatedfile", "Delete Related File"},
    {"Profiles Maintenance Tab", "addgroup", "Add Group"},
    {"Profiles Maintenance Tab", "editgroup", "Edit Group"},
    {"Profiles Maintenance Tab", "deletegroup", "Delete Group"},
    {"Profiles Maintenance Tab", "addcuststatus", "Add Customer Status"},
    {"Profiles Maintenance Tab", "editcuststatus", "Edit Customer Status"},
    {"Profiles Maintenance Tab", "deletecuststatus", "Delete Customer Status"},
    {"Profiles Maintenance Tab", "addcalltype", "Add Call Type"},
    {"Profiles Maintenance Tab", "editcalltype", "Edit Call Type"},
    {"Profiles Maintenance Tab", "deletecalltype", "Delete Call Type"},
    {"Profiles Maintenance Tab", "addcallcategory", "Add Call Category"},
    {"Profiles Maintenance Tab", "editcallcategory", "Edit Call Category"},
    {"Profiles Maintenance Tab", "deletecallcategory", "Delete Call Category"},
    {"Profiles Maintenance Tab", "addproduct", "Add Product"},
    {"Profiles Maintenance Tab", "editproduct", "Edit Product"},
    {"Profiles Maintenance Tab", "deleteproduct", "Delete Product"},
    {"Profiles Maintenance Tab", "editprodnotes", "Edit Product Notes"},
    {"Profiles Maintenance Tab", "addprodrelatedfile", "Add Product Related File"},
    {"Profiles Maintenance Tab", "editprodrelatedfile", "Edit Product Related File"},
    {"Profiles Maintenance Tab", "deleteprodrelatedfile", "Delete Product Related File"},
    {"Profiles Maintenance Tab", "addprodstatus", "Add Product Status"},
    {"Profiles Maintenance Tab", "editprodstatus", "Edit Product Status"},
    {"Profiles Maintenance Tab", "deleteprodstatus", "Delete Product Status"},
    {"Profiles Maintenance Tab", "addcallstatus", "Add Call Status"},
    {"Profiles Maintenance Tab", "editcallstatus", "Edit Call Status"},
    {"Profiles Maintenance Tab", "deletecallstatus", "Delete Call Status"},
    {"Profiles Maintenance Tab", "addcommonproblem", "Add Common Problem"},
    {"Profiles Maintenance Tab", "editcommonproblem", "Edit Common Problem"},
    {"Profiles Maintenance Tab", "deletecommonproblem", "Delete Common Problem"},
    {"Profiles Support Tab", "logsupportcall", "Log Support Call"},
    {"Profiles Support Tab", "lognewsupportcall", "Log New Support Call"},
    {"Profiles Support Tab", "editcalldetails", "Edit Call Details"},
    {"Profiles Support Tab", "viewopencalls", "View Open Calls"},
    {"Profiles Support Tab", "viewallcalls", "View All Calls"},
    {"Profiles Support Tab", "reopencall", "Reopen Call"},
    {"Profiles Support Tab", "deletecall", "Delete Call"},
    {"Profiles Support Tab", "knowledgebase", "Knowledge Base"},
    {"Profiles Support Tab", "convertcall", "Convert Call"},
    {"Profiles Support Tab", "addcallrelatedfile", "Add Call Related File"},
    {"Profiles Support Tab", "editcallrelatedfile", "Edit Call Related File"},
    {"Profiles Support Tab", "deletecallrelatedfile", "Delete Call Related File"},
};

}  // namespace

// The span's length comes from the array itself, so a new entry needs no other change here.
// Callers get read-only views and cannot alter the table. Because the views refer to literals, a
// caller may keep the span or its strings after this returns.
std::span<const LanguageText> language_defaults() { return kTexts; }

// Works on the text the caller passes and does no file input or output itself: the caller supplies
// the file's contents and writes back what is returned. Running it again on its own output adds
// nothing, since every key is then found, and a key the file already has is never touched.
std::string language_ini_text(const std::string& existing) {
    // Only a wholly empty text gets the two leading lines, which begin with a semicolon so they
    // read as INI comments. A file holding just a newline, or any other content, is taken as it is
    // and gets no heading, so a second run never adds the heading again.
    std::string text = existing.empty()
                           ? "; Texts the web pages show. Written by hdadmin install; keys are added, never\n"
                             "; changed, when it runs again. See docs/configuration.md.\n"
                           : existing;
    // Walks the table in order, one key at a time; each step searches the text the previous steps
    // produced, so keys added earlier are already part of what later lookups see.
    for (const LanguageText& t : kTexts) {
        // Presence, not content, decides: whatever find_value reports for the section and key is
        // kept, even a value that differs from the English here. This is how translations survive
        // a rerun. Example: a file whose common dialogs section sets musthavevalue to a French
        // text keeps that text.
        if (platform::ini::find_value(text, t.section, t.key)) continue;
        // set_value answers with the new whole text, or with nothing when it cannot place the key.
        // In that case text is left as it was and the loop moves on, so one key that cannot be
        // placed neither stops the others nor raises an error, and a later run tries it again.
        if (auto next = platform::ini::set_value(text, t.section, t.key, t.english)) text = std::move(*next);
    }
    // The result holds the input's own lines plus only the keys that were added; when nothing was
    // missing it is the input unchanged.
    return text;
}

}  // namespace config
