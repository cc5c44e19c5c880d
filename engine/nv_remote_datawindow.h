// nv_remote_datawindow: the base of every page component. It owns one
// nv_datastore bound to a DataWindow object, mirrors the engine's operations
// on it, and runs the request cycle: onetripex turns one page request into
// one string (a page, an error text, or a sentinel such as "SessionEnded").
//
// The public functions below are the page interface in the contract's order
// (page_base_info() in engine/page_class.h exposes them in that order); the
// configuration half (of_getappinifile ... of_getdbserver) is implemented in
// engine/service/nv_remote_datawindow_*.cpp. Types follow the contract:
// integer = int16_t, long = int32_t. Nothing throws; failures are results.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/nv_datastore.h"
#include "engine/nv_retreival_arg.h"
#include "platform/automation/object.h"
#include "platform/db/transaction.h"

namespace engine {
class keyword_service;
class transaction_server;
}  // namespace engine

class nv_remote_datawindow : public platform::automation::Object {
public:
    // ---- public instance variables ------------------------------------------
    int16_t ii_accessoption = 0;  // offset of the page's rights (customer blocks)
    static constexpr int16_t success = 1;
    static constexpr int16_t failure = -1;
    // The library list, replaced at construction; exposed only by page classes
    // that give it an initial value of their own.
    std::string is_default_library_list;

    nv_remote_datawindow();
    ~nv_remote_datawindow() override;

    // Transaction-server events: activation resets the work state;
    // deactivation resets the DataStore and disconnects the shared SQLCA.
    void activate() override;
    void deactivate() override;

    // ---- the page interface, in the contract's order -----------------------
    // The generated HTML of the DataWindow ("" when none is bound); the
    // escaped error text instead when the rows of a paged list shown could
    // not be read.
    std::string generate();
    // "~" before every "~", double quote and apostrophe.
    std::string of_escapequotes(const std::string& as_instring);
    // HTML-generation settings: the engine's Modify answer ("" when applied).
    // An empty name, browser or link changes nothing.
    std::string setbrowser(const std::string& as_browsername);
    std::string sethtmlobjectname(const std::string& as_objectname);
    std::string setpagesize(int32_t al_pagesize);
    // Keeps server-side state (changes the final vote); always "".
    std::string setserversidestate(bool bmaintainstate);
    // ballowform false switches the page to preview (no inputs); each other
    // flag sets its htmlgen property.
    std::string setweight(bool ballowform, bool bvalidation, bool bevents, bool bclientscriptable,
                          bool bclientformatting);
    // The last database error text of the page's DataStore, or, after a save
    // that failed without one, a readable text saying so.
    std::string getlasterrorstring();
    std::string setselflink(const std::string& as_selflink, const std::string& as_selflinkargs);
    // The result of the DataStore's setserviceclasses (1 / -1).
    [[nodiscard]] int16_t setserverserviceclasses(const std::string& as_serviceclassnames);
    // Builds the DataWindow from syntax text: "" or the error text.
    [[nodiscard]] std::string create(const std::string& as_dwsyntax);
    int32_t getlasterror();
    int32_t deletedcount();
    int16_t getcolumn();
    std::string getcolumnname();
    int32_t filteredcount();
    std::string getformat(const std::string& as_column);
    std::string getvalidate(const std::string& as_column);
    std::string getvalue(const std::string& as_column, int16_t ai_index);
    int32_t getrow();
    int16_t groupcalc();
    [[nodiscard]] int32_t importstring(const std::string& as_string);
    int32_t modifiedcount();
    int16_t reset();
    int16_t resetupdate();
    int32_t rowcount();
    [[nodiscard]] int16_t setcolumn(const std::string& as_column);
    // onetripex without an argument string; an error text is returned alone.
    virtual std::string onetrip(const std::string& as_objectname, const std::string& as_browsername,
                                const std::string& as_selflink, const std::string& as_selflinkargs,
                                const std::string& as_action, const std::string& as_context);
    [[nodiscard]] int16_t setfilter(const std::string& as_format);
    std::string describe(const std::string& as_syntax);
    [[nodiscard]] int16_t clearvaluesbycolnum(int16_t ai_column);
    [[nodiscard]] int16_t deleterow(int32_t al_row);
    [[nodiscard]] int32_t find(const std::string& as_expression, int32_t al_start, int32_t al_end);
    [[nodiscard]] int32_t findgroupchange(int32_t al_row, int16_t ai_level);
    std::string getformatbycolnum(int16_t ai_column);
    std::optional<std::string> getitemstringbycolnum(int32_t al_row, int16_t ai_column);
    std::string getvalidatebycolnum(int16_t ai_column);
    std::string getvaluebycolnum(int16_t ai_column, int16_t ai_index);
    [[nodiscard]] int32_t insertrow(int32_t al_row);
    [[nodiscard]] int16_t reselectrow(int32_t al_row);
    [[nodiscard]] int16_t setcolumnbycolnum(int16_t ai_column);
    [[nodiscard]] int16_t setformat(const std::string& as_column, const std::string& as_format);
    [[nodiscard]] int16_t setformatbycolnum(int16_t ai_column, const std::string& as_format);
    [[nodiscard]] int16_t setitemnumberbycolnum(int32_t al_row, int16_t ai_column, double ad_value);
    [[nodiscard]] int16_t setitemstring(int32_t al_row, const std::string& as_column, const std::string& as_value);
    [[nodiscard]] int16_t setitemstringbycolnum(int32_t al_row, int16_t ai_column, const std::string& as_value);
    [[nodiscard]] int16_t setposition(const std::string& as_objectname, const std::string& as_band, bool ab_bringtofront);
    [[nodiscard]] int16_t setrow(int32_t al_row);
    [[nodiscard]] int16_t setsort(const std::string& as_format);
    [[nodiscard]] int16_t setsqlselect(const std::string& as_statement);
    [[nodiscard]] int16_t setvalidate(const std::string& as_column, const std::string& as_rule);
    [[nodiscard]] int16_t setvalidatebycolnum(int16_t ai_column, const std::string& as_rule);
    [[nodiscard]] int16_t setvaluebycolnum(int16_t ai_column, int16_t ai_index, const std::string& as_value);
    [[nodiscard]] int16_t setvalue(const std::string& as_column, int16_t ai_index, const std::string& as_value);
    [[nodiscard]] int16_t filter();
    [[nodiscard]] int16_t sort();
    // Saves; marks the request's save as attempted and as failed unless 1.
    [[nodiscard]] int16_t update();
    [[nodiscard]] int16_t updateex(bool ab_accept, bool ab_resetflag);
    [[nodiscard]] int32_t importstringex(const std::string& as_string, int32_t al_startrow, int32_t al_endrow,
                           int32_t al_startcolumn, int32_t al_endcolumn, int32_t al_dwstartcolumn);
    [[nodiscard]] int16_t setdetailheight(int32_t al_startrow, int32_t al_endrow, int32_t al_height);
    double getitemnumberbycolnum(int32_t al_row, int16_t ai_column);
    double getitemnumberbycolnumex(int32_t al_row, int16_t ai_column, const std::string& as_dwbuffer,
                                   bool ab_originalvalue);
    double getitemnumberex(int32_t al_row, const std::string& as_column, const std::string& as_dwbuffer,
                           bool ab_originalvalue);
    std::optional<std::string> getitemstringex(int32_t al_row, const std::string& as_column,
                                               const std::string& as_dwbuffer, bool ab_originalvalue);
    std::optional<std::string> getitemstringbycolnumex(int32_t al_row, int16_t ai_column,
                                                       const std::string& as_dwbuffer, bool ab_originalvalue);
    // "NotModified!", "DataModified!", "New!" or "NewModified!" (null when none).
    std::optional<std::string> getitemstatus(int32_t al_row, const std::string& as_column,
                                             const std::string& as_dwbuffer);
    std::optional<std::string> getitemstatusbycolnum(int32_t al_row, int16_t ai_column,
                                                     const std::string& as_dwbuffer);
    [[nodiscard]] int16_t rowsdiscard(int32_t al_startrow, int32_t al_endrow, const std::string& as_dwbuffer);
    [[nodiscard]] int16_t saveas(const std::string& as_filename, const std::string& as_saveastype, bool ab_colheading);
    [[nodiscard]] int16_t setitemstatus(int32_t al_row, const std::string& as_column, const std::string& as_dwbuffer,
                          const std::string& as_status);
    [[nodiscard]] int16_t setitemstatusbycolnum(int32_t al_row, int16_t ai_column, const std::string& as_dwbuffer,
                                  const std::string& as_status);
    // Date and time setters: text read by the platform conversions (a text
    // that is no date stores 1900-01-01, no time 00:00:00); the date-time
    // setters use of_convertstringtodatetime (no date-time stores null).
    [[nodiscard]] int16_t setitemdate(int32_t al_row, const std::string& as_column, const std::string& as_value);
    [[nodiscard]] int16_t setitemdatebycolnum(int32_t al_row, int16_t ai_column, const std::string& as_value);
    [[nodiscard]] int16_t setitemtime(int32_t al_row, const std::string& as_column, const std::string& as_value);
    [[nodiscard]] int16_t setitemtimebycolnum(int32_t al_row, int16_t ai_column, const std::string& as_value);
    [[nodiscard]] int16_t setitemdatetimebycolnum(int32_t al_row, int16_t ai_column, const std::string& as_value);
    [[nodiscard]] int16_t setitemdatetime(int32_t al_row, const std::string& as_column, const std::string& as_value);
    // Date and time readers: "MMMM D, YYYY", "MMMM D, YYYY HH:MM:SS",
    // "HH:MM:SS"; null for a null item.
    std::optional<std::string> getitemdatetimeex(int32_t al_row, const std::string& as_column,
                                                 const std::string& as_dwbuffer, bool ab_originalvalue);
    std::optional<std::string> getitemdatebycolnum(int32_t al_row, int16_t ai_column);
    std::optional<std::string> getitemdate(int32_t al_row, const std::string& as_column);
    std::optional<std::string> getitemdatebycolnumex(int32_t al_row, int16_t ai_column,
                                                     const std::string& as_dwbuffer, bool ab_originalvalue);
    std::optional<std::string> getitemdateex(int32_t al_row, const std::string& as_column,
                                             const std::string& as_dwbuffer, bool ab_originalvalue);
    std::optional<std::string> getitemdatetime(int32_t al_row, const std::string& as_column);
    std::optional<std::string> getitemdatetimebycolnum(int32_t al_row, int16_t ai_column);
    std::optional<std::string> getitemdatetimebycolnumex(int32_t al_row, int16_t ai_column,
                                                         const std::string& as_dwbuffer,
                                                         bool ab_originalvalue);
    std::optional<std::string> getitemtime(int32_t al_row, const std::string& as_column);
    std::optional<std::string> getitemtimebycolnum(int32_t al_row, int16_t ai_column);
    std::optional<std::string> getitemtimebycolnumex(int32_t al_row, int16_t ai_column,
                                                     const std::string& as_dwbuffer, bool ab_originalvalue);
    std::optional<std::string> getitemtimeex(int32_t al_row, const std::string& as_column,
                                             const std::string& as_dwbuffer, bool ab_originalvalue);
    // Binds from a source file by its extension (library, saved report,
    // source text) or, with an empty file name, by name: 1 / -1.
    [[nodiscard]] int16_t setdwobject(const std::string& as_sourcefilename, const std::string& as_dwobjectname);
    [[nodiscard]] int16_t clearvalues(const std::string& as_column);
    // Binds the named DataWindow object: 1 / -1 (fixed, or no such object).
    [[nodiscard]] int16_t setdwobjectex(const std::string& as_dwobjectname);
    // Row count (at most 32767) or -1; without retrieval the current count.
    [[nodiscard]] int16_t retrieve();
    // Retrieves with the values of argstring ("\n"-separated): the row count
    // (at most 32767), 0 for an empty text, 1 when retrieval is not allowed,
    // -1 for a bad type, more than 16 values or a database error.
    [[nodiscard]] int16_t retrieveex(const std::string& argstring);
    std::string of_gethtmlobjectname();
    // Hands the posted action and context to the engine; its result. Only
    // the action "Update" (exact case) counts as a save; -4 is no failure.
    [[nodiscard]] int16_t setaction(const std::string& as_action, const std::string& as_context);
    [[nodiscard]] int16_t setitemnumber(int32_t al_row, const std::string& as_column, double ad_value);
    std::optional<std::string> getitemstring(int32_t al_row, const std::string& as_column);
    // getitemstring with every line feed replaced by "<BR>".
    std::optional<std::string> of_getitemstring_html(int32_t al_row, const std::string& as_column);
    [[nodiscard]] std::string modify(const std::string& as_modifysyntax);
    // Retrieves the drop-down child of as_column with as_arg: its row count,
    // 0 for an empty column name, or a negative code. With ib_deferdddw the
    // child is only set up (1): its list is read when the page renders it or
    // checks a posted value against it, and a read that fails then counts
    // in ids_datastore.child_failures().
    [[nodiscard]] int16_t of_populatedddw(const std::string& as_column, const std::string& as_arg);
    // Reads every drop-down list still deferred; 1, or -1 when one failed.
    [[nodiscard]] int16_t of_loaddddws();
    std::string of_getappinifile();
    // Connects SQLCA when it is not connected and binds the DataStore to it.
    [[nodiscard]] int16_t settrans(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                     const std::string& logid, const std::string& logpass, const std::string& database,
                     const std::string& servername);
    std::string of_getdbparm(const std::string& as_database);
    [[nodiscard]] int16_t of_checkin(int32_t al_connectionid);
    // The base request cycle; every page class replaces it.
    virtual std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                  const std::string& as_browsername, const std::string& as_selflink,
                                  const std::string& as_selflinkargs, const std::string& as_action,
                                  const std::string& as_context);
    bool of_allowaccess(int16_t ai_index, const std::string& as_rights);
    std::string of_getrights(int32_t al_user_id);
    [[nodiscard]] int16_t of_getobjects(std::vector<std::string>& as_objlist, const std::string& as_objtype,
                          const std::string& as_band, bool ab_visibleonly);
    int32_t of_getaccessindex(const std::string& as_column);
    std::string setcolumnlink(const std::string& as_columnname, const std::string& as_link,
                              const std::string& as_linkargs, const std::string& as_linktarget);
    double getitemnumber(int32_t al_row, const std::string& as_column);
    int16_t of_setappinifile();
    int16_t of_setlanguageinifile();
    std::string of_getlanguageinifile();
    // The relabelling hook: pages override it; the base changes nothing.
    virtual int16_t of_translate();
    std::string of_getinifilepath();
    nv_datastore& getdatastore() { return ids_datastore; }
    int16_t of_getusertype(int32_t al_user_id);
    [[nodiscard]] std::string of_settrans();
    std::string of_init(const std::string& as_dataobject, const std::string& as_objectname,
                        const std::string& as_browsername, const std::string& as_selflink,
                        const std::string& as_selflinkargs);
    [[nodiscard]] int16_t of_getdatastoreobjects(nv_datastore& a_ds, std::vector<std::string>& as_objlist,
                                   const std::string& as_objtype, const std::string& as_band,
                                   bool ab_visibleonly);
    virtual int16_t of_get_technician_access_index(const std::string& as_access);
    std::string of_check_access_rights(int32_t al_user, const std::string& as_access,
                                       const std::string& as_title, const std::string& as_objectname,
                                       const std::string& as_browsername, const std::string& as_selflink,
                                       const std::string& as_selflinkargs, const std::string& as_picture);
    std::string of_getdbserver();

    // ---- added to the contract (not on the automation interface) ----------
    // The check-in for the request's user: remembers al_user_id for
    // of_checkin on this page object, then checks in. Pages pass the user id
    // of their argument string; of_checkin alone fails until this has run.
    [[nodiscard]] int16_t of_checkinuser(int32_t al_connectionid, int32_t al_user_id);
    // The user's rights string for technician rights: of_getrights when the
    // user is of type 1, else "" (a customer's string uses the same
    // positions for call access and must never grant a technician right).
    std::string of_gettechnicianrights(int32_t al_user_id);
    // The last error as the page shows it alone (an HTML text): the
    // tressd.ini message when the last database error is of the class
    // rowchanged; after a save refused without a database error the text
    // [common dialogs] savefailed as it stands; else the last error text
    // HTML-escaped. Escaping happens here, once: the host shows a page's
    // answer as it stands.
    std::string of_geterrorhtml();
    // After setaction: a save the server refused (its checks, the database)
    // with the DataStore holding the rows as they were posted. The page then
    // shows its form again, as typed, under of_refusalhtml(); a post refused
    // before it was applied (another session's or record's form, a code not
    // offered, a value that does not fit) holds nothing typed.
    [[nodiscard]] bool of_saverefused() const { return ib_saverefused; }
    // The refusal at the head of the form shown again: of_geterrorhtml() (or
    // the page's own message, HTML) in a paragraph of its own (id hd_refusal).
    std::string of_refusalhtml();
    std::string of_refusalhtml(const std::string& as_messagehtml);
    // Page in page: runs the page component of class as_classname (of this
    // library) inside this request, on this thread and so on its transaction
    // object: onetripex with the object name (the embedded form's client
    // script object, e.g. "dwSearch"), the argument string, browser name and
    // self link given, this page's session token, and no self-link
    // arguments, action or context. The
    // component lives only for the call. Its answer is returned as it stands
    // (an embedded page answers its script and form, never a whole page);
    // "" when the library has no such page class.
    std::string of_embedpage(const std::string& as_classname, const std::string& as_objectname,
                             const std::string& as_argstring, const std::string& as_browsername,
                             const std::string& as_selflink);

    // ---- added beside the contract, on the automation interface -------------
    // The session token of the request (the web host's cookie carries it,
    // the logon issued it): the check-in accepts only the connection row
    // that holds it. Call before onetripex; "" matches rows without one.
    // Always 1.
    int16_t of_setsessiontoken(const std::string& as_session);
    // True when a database call of this page's current request (since its
    // creation or its last of_setappinifile) failed because the database
    // could not be reached: the connection was lost or could not be opened,
    // or a statement reached the time limit. The host then shows "cannot be
    // reached" instead of whatever the page answered.
    bool of_databaseunreachable();
    // True when a database call of this page's current request failed because
    // a wait for another's lock ran out, and no write of the request was
    // committed after its check-in: the request did nothing and may simply
    // be sent again. The host then shows "busy" instead of the page's answer.
    // A request that stored its save is never answered busy.
    bool of_databasebusy();

protected:
    // ---- forms that belong to their session (docs/forms.md) ----------------
    // Whether a_value, posted for the drop-down, list-box or radio column
    // as_column of row al_row, is a choice the page offered. ab_listed tells
    // whether the control's list as generated holds it. The base accepts a
    // listed value, null and the empty text (no choice). A page whose list is
    // long or rebuilt in the browser answers for that column itself (a row
    // that exists and that this user may choose) and leaves the others to
    // the base.
    virtual bool of_offeredchoice(int32_t al_row, const std::string& as_column, const platform::Value& a_value,
                                  bool ab_listed);
    // Column as_column of each row a posted context brings takes a_value
    // (only new rows with ab_newrowsonly) before the posted action runs:
    // values that are always the session's own, never the browser's (a
    // customer's number, the user logging a call). Kept for the page
    // object's life; a second call for a column replaces the first.
    void of_setsessionvalue(const std::string& as_column, const platform::Value& a_value, bool ab_newrowsonly);
    // The record the page's forms are for: every row a posted context brings
    // (new rows too) must hold a_value in as_column, as the form was made,
    // and the browser part may not change it; otherwise the context was made
    // for another record and is refused before its action (setaction -3,
    // "The posted form belongs to another record."). The page puts the value
    // into its new rows before it generates them. Kept for the page object's
    // life; a second call for a column replaces the first.
    void of_setformrecord(const std::string& as_column, const platform::Value& a_value);
    // The stored record the page's forms are for, by a column the user may
    // edit (a serial number in a key): every row a posted context brings
    // that was read from the database must have been read with a_value in
    // as_column; otherwise the post is refused as of_setformrecord's. New
    // rows are not bound. Kept for the page object's life; a second call for
    // a column replaces the first.
    void of_setformoriginal(const std::string& as_column, const platform::Value& a_value);
    // [Application] MaxTextLength of tressa.ini: the most characters a
    // posted text takes in a column without a width (setaction reads it).
    long of_gettextlimit();

    static constexpr std::string_view js_date_format = "MMMM D, YYYY";
    static constexpr std::string_view js_datetime_format = "MMMM D, YYYY HH:MM:SS";
    static constexpr std::string_view js_time_format = "HH:MM:SS";
    static constexpr int32_t indent_amount = 3;

    nv_datastore ids_datastore;
    bool ib_fixed = false;
    bool ib_serversidestate = false;
    bool ib_allowretrieve = true;
    bool ib_deferdddw = false;  // of_populatedddw sets lists up, read on first use
    bool ib_didupdate = false;
    bool ib_updatefailed = false;
    bool ib_saverefused = false;  // of_saverefused()
    bool ib_dwobjectset = false;
    bool ib_transactionset = false;
    std::string is_sourcefilename, is_dwobjectname, is_htmlobjectname, is_modifystring, is_serviceclassnames;
    std::string is_trans_dbms, is_trans_dbparm, is_trans_lock, is_trans_logid, is_trans_logpass,
        is_trans_database, is_trans_servername;
    std::string is_prop_prefix = "com.vendor.DataWindow";
    std::string is_appinifile, is_languageinifile;
    // The user whose web connection of_checkin accepts (of_checkinuser).
    std::optional<int32_t> il_checkinuser;
    // (connection, user) this page checked in during its request.
    std::optional<std::pair<int32_t, int32_t>> il_checkedin;
    // What the check-in of the page that embeds this one read (of_embedpage):
    // the same session and user pass on it without a second round trip.
    struct embedder_checkin {
        std::pair<int32_t, int32_t> who;
        std::shared_ptr<const platform::db::TableVersions> versions;
        bool user_known = false;
        int16_t user_type = 0;
        std::string rights;
    };
    std::optional<embedder_checkin> io_embedder;
    // The request's session token (of_setsessiontoken).
    std::string is_sessiontoken;
    // The user's type and rights as this request's check-in read them
    // (of_getusertype, of_getrights answer from here for that user).
    bool ib_sessionuserknown = false;
    int16_t ii_sessionusertype = 0;
    std::string is_sessionrights;
    // SQLCA's unreachable and busy counts at the start of the current
    // request, and its commit count after the request's check-in.
    unsigned long long il_unreachable_mark = 0;
    unsigned long long il_busy_mark = 0;
    unsigned long long il_commit_mark = 0;
    // Sets the three marks: this request begins now.
    void of_markrequest();
    bool ib_trace = false;
    int32_t il_indent = 0;
    // The readable text of a save that failed without a database error;
    // cleared when the next save starts, and no longer the last error once
    // a later database error (il_savefailure_errors counts those before it)
    // has been recorded.
    std::string is_savefailure;
    long il_savefailure_errors = 0;
    struct session_value {
        std::string column;
        platform::Value value;
        bool new_rows_only = false;
    };
    std::vector<session_value> iv_sessionvalues;
    std::vector<std::pair<std::string, platform::Value>> iv_formrecord;
    std::vector<std::pair<std::string, platform::Value>> iv_formoriginal;

    // The thread's transaction object (the runtime instance's SQLCA);
    // nullptr for an object made outside any instance.
    platform::db::Transaction* of_sqlca() const;

    // Transaction-server votes; without a host they do nothing.
    void of_continuework(bool ballowcommit);
    void of_completework();

    // Declarative set-up after a binding (keyword settings).
    [[nodiscard]] int16_t of_initializefromdeclarative();
    std::string of_load_property(const engine::keyword_service& a_keyword, const std::string& as_prop);
    std::string of_readfile(const std::string& as_filename);
    std::string of_getextension(const std::string& as_filename);
    int32_t of_lastpos(const std::string& string1, const std::string& string2);
    [[nodiscard]] int16_t of_parseargs(const std::string& as_argstring, std::vector<nv_typed_value>& a_values);
    [[nodiscard]] int16_t of_parseargs(const std::string& as_argstring, std::vector<nv_typed_value>& a_values,
                         platform::dw::DataStore& a_child);

    // Text conversions of the mirror (no value: nullopt).
    static std::optional<platform::dw::Buffer> of_convertstringtodwbuffer(const std::string& as_buffer);
    static std::optional<platform::dw::RowStatus> of_convertstringtodwitemstatus(
        const std::string& as_status);
    static std::optional<std::string> of_convertdwitemstatustostring(
        std::optional<platform::dw::RowStatus> a_status);
    static std::optional<std::string> of_convertstringtosaveastype(const std::string& as_type);
    static std::optional<platform::DateTime> of_convertstringtodatetime(const std::string& as_value);

    // Trace hooks: tracing has no effect (no host offers "ErrorLogging").
    void of_log(const std::string& as_msg) {}
    void of_log_enter(const std::string& as_msg) {}
    void of_log_exit(const std::string& as_msg) {}

private:
    void of_readkeywordproperties();
    // Applies the binding marker and the declarative set-up after a binding.
    void of_bound();
    // Starts a save: remembers the error count; of_savedone records the outcome.
    long of_savestart();
    void of_savedone(bool ab_failed, long al_errorsbefore);
    [[nodiscard]] int16_t of_setbyname(const std::string& as_dwobjectname);
    [[nodiscard]] int16_t of_retrievewith(platform::dw::DataStore& a_ds, const std::vector<nv_typed_value>& a_values);
    // An item of a buffer (none: no item); votes like every mirror call.
    std::optional<platform::Value> of_item(int32_t al_row, int al_column,
                                           std::optional<platform::dw::Buffer> a_buffer,
                                           bool ab_originalvalue);
    // Votes to allow the commit and hands the engine's answer back.
    template <class T>
    T of_voted(T result) {
        of_continuework(true);
        return result;
    }
    int of_colnum(const std::string& as_column) const;
    // The check nv_datastore runs on a posted context: the form's record
    // (of_setformrecord, of_setformoriginal), session values, then each
    // changed choice against of_offeredchoice. ""
    // or why it is refused.
    std::string of_postedcheck(std::span<const platform::dw::PostedItem> a_items);
    // The of_setformoriginal part of it.
    std::string of_formoriginalcheck();
    // The refusal of a value the engine would not take from the browser,
    // with the field's label and language.ini's words.
    std::string of_refusedvalue(const platform::dw::RefusedValue& a_refused);
    // The label the form shows for a control, relabelled as the page shows
    // it (of_translate), else the column's name.
    std::string of_fieldlabel(const std::string& as_control, long al_row);
};

namespace engine {

// The class whose page is being constructed on this thread: page_class
// factories set it so that the constructor finds the class's keyword
// property file; "" otherwise.
std::string_view constructing_class();

class constructing_class_scope {
public:
    explicit constructing_class_scope(std::string_view class_name);
    ~constructing_class_scope();
    constructing_class_scope(const constructing_class_scope&) = delete;
    constructing_class_scope& operator=(const constructing_class_scope&) = delete;

private:
    std::string_view saved_;
};

}  // namespace engine
