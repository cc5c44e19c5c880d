// tressd.ini and the messages of its three error classes.
#include "config/db_error_message.h"

#include "config/language.h"
#include "config/nv_inifile.h"
#include "platform/text.h"

namespace config {

// Reads the server kind from the application ini ([Application] DBserver, default "SQL Anywhere")
// and uses it as the section name in the error ini, with the number as the key. The value is
// trimmed and lower-cased before matching, so a line "1234= ForeignKey " under that section gives
// foreignkey.
db_error_class db_error_class_of(long al_sqldbcode) {
    const std::string section = nv_inifile::of_getprofilestring(nv_inifile::of_getappinifilepath(), "Application",
                                                                "DBserver", "SQL Anywhere");
    const std::string value = platform::text::lower(platform::text::trim(nv_inifile::of_getprofilestring(
        nv_inifile::of_getdberrorinifilepath(), section, std::to_string(al_sqldbcode), "")));
    // A missing key yields "", which, like any unknown word, falls through to none.
    if (value == "duplicatevalue") return db_error_class::duplicatevalue;
    if (value == "foreignkey") return db_error_class::foreignkey;
    if (value == "rowchanged") return db_error_class::rowchanged;
    return db_error_class::none;
}

// Error texts are never blank: an empty one would read as a successful save.
std::string db_error_text(db_error_class a_class) {
    // The language file path is looked up on each call, so each message is read anew.
    const std::string file = nv_inifile::of_getlanguageinifilepath();
    switch (a_class) {
        case db_error_class::duplicatevalue:
            return language_text_not_blank(file, "common dialogs", "alreadyexists", "This record already exists");
        case db_error_class::foreignkey:
            // The two foreign-key sentences are read separately, each with its own English
            // default, and joined with an HTML break.
            return language_text_not_blank(file, "common dialogs", "referenced1",
                                           "This record is referenced in another table.") +
                   "<br><br>" +
                   language_text_not_blank(file, "common dialogs", "referenced2",
                                           "To prevent it from being selected from other screens, mark it 'Out of Use'");
        case db_error_class::rowchanged:
            return language_text_not_blank(file, "common dialogs", "unabletoupdate",
                                           "Unable to update this record as another user has already modified it.");
        // none leaves the switch and is the only class that yields the empty text.
        case db_error_class::none: break;
    }
    return "";
}

// The class lookup and the text lookup run in this order, and each reads its own ini file.
std::string db_error_message(long al_sqldbcode) { return db_error_text(db_error_class_of(al_sqldbcode)); }

// These texts are fixed English, not read from language.ini as db_error_text's are.
std::string db_failure_text(platform::db::FailureKind a_kind) {
    using platform::db::FailureKind;
    switch (a_kind) {
        case FailureKind::busy: return "The database is busy. Please try again shortly.";
        case FailureKind::full:
            return "The database is full; the changes were not saved. Please tell your administrator.";
        case FailureKind::readonly:
            return "The database cannot be written to; the changes were not saved. Please tell your administrator.";
        case FailureKind::other: break;
    }
    return "";
}

// The dialect decides how the code and text are sorted into a FailureKind; the overload above then
// gives its text.
std::string db_failure_text(platform::db::Dialect a_dialect, long al_sqldbcode, std::string_view as_sqlerrtext) {
    return db_failure_text(platform::db::failure_kind(a_dialect, al_sqldbcode, as_sqlerrtext));
}

}  // namespace config
