// The further-call page's own script (nv_mnt_additional_call), for every
// user type: the submit check that keeps a comment within its limit. What
// the server knows comes from the page's data block "additional_call_data"
// (additional_call_script.cpp). A technician's page adds
// additional_call_technician.js after this file, with the technician's own
// submit checks (f_TechnicianSubmit) and handlers.
var hd_addcall = JSON.parse(document.getElementById("additional_call_data").textContent);

// dwClient_OnSubmit: the technician's checks first; then a comment longer
// than its limit keeps its first characters up to the limit. The limit is
// 2000, or the stored comment's length when that is longer, so a save
// never cuts a text it did not write.
function dwClient_OnSubmit()
{
	var ls_data;
	if((typeof f_TechnicianSubmit=="function")&&(f_TechnicianSubmit()==1))
		return 1;
	ls_data = dwClient.GetItem(1,"comments");
	if((ls_data!=null)&&(String(ls_data).length>hd_addcall.comments_limit))
	{
		dwClient.SetItem(1,"comments",String(ls_data).substring(0,hd_addcall.comments_limit));
		dwClient.AcceptText();
	}
	return 0;
}
// end dwClient_OnSubmit
