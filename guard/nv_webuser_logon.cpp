// nv_webuser: the operating-system account logon, through PAM. The service
// name is tressa.ini [Logon] PamService (default "helpdesk"; a missing
// /etc/pam.d entry falls back to the system's "other" policy). Only success
// counts; no session is opened and no credential is kept.
#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

#include "config/nv_inifile.h"
#include "config/password.h"
#include "guard/nv_webuser.h"

namespace {

struct Conversation {
    const std::string* password;
};

// Answers every hidden prompt with the typed password and every visible one
// with the empty text; PAM frees the answers.
int converse(int n, const struct pam_message** msg, struct pam_response** resp, void* data) {
    if (n <= 0 || n > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto* out = static_cast<pam_response*>(std::calloc(static_cast<size_t>(n), sizeof(pam_response)));
    if (!out) return PAM_BUF_ERR;
    const auto* conv = static_cast<const Conversation*>(data);
    for (int i = 0; i < n; ++i) {
        const int style = msg[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON) {
            const char* text = style == PAM_PROMPT_ECHO_OFF ? conv->password->c_str() : "";
            out[i].resp = ::strdup(text);
            if (!out[i].resp) {
                for (int j = 0; j < i; ++j) std::free(out[j].resp);
                std::free(out);
                return PAM_BUF_ERR;
            }
        }
    }
    *resp = out;
    return PAM_SUCCESS;
}

// The web page answers at once; the delay after a failure is left to the
// host, which must not hold a worker thread for it.
void no_delay(int, unsigned, void*) {}

bool plain_name(const std::string& s) {
    if (s.empty() || s.size() > 256) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

bool nv_webuser::logonusera(const std::string& lpszusername, const std::string& lpszdomain,
                            const std::string& lpszpassword, int32_t, int32_t, uint32_t& phtoken) {
    phtoken = 0;
    if (!plain_name(lpszusername) || lpszpassword.empty() || lpszpassword.size() > config::kMaxPasswordLength ||
        lpszpassword.find('\0') != std::string::npos)
        return false;
    const std::string service = nv_inifile::of_getprofilestring(nv_inifile::of_getappinifilepath(), "Logon",
                                                                "PamService", "helpdesk");
    if (!plain_name(service) || service.find('/') != std::string::npos) return false;
    Conversation data{&lpszpassword};
    const pam_conv conv{&converse, &data};
    pam_handle_t* handle = nullptr;
    if (pam_start(service.c_str(), lpszusername.c_str(), &conv, &handle) != PAM_SUCCESS) return false;
    pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&no_delay));
    if (plain_name(lpszdomain)) pam_set_item(handle, PAM_RHOST, lpszdomain.c_str());
    int rc = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    pam_end(handle, rc);
    return rc == PAM_SUCCESS;
}
