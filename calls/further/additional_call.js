// The further-call page's own script (nv_mnt_additional_call), for every
// user type: the submit check. What the server knows comes from the page's
// data block "additional_call_data" (additional_call_script.cpp). A
// technician's page adds stopwatch.js, duration.js and
// additional_call_technician.js after this file.
//
// A handler that needs the server's values is a one-line call of an
// hd_addcall_ function given the data block's values; the automation
// members (of_get…javascript) return the same call with the values written
// in, and the handlers without values as they stand here.
var hd_addcall = JSON.parse(document.getElementById("additional_call_data").textContent);

// The submit checks over the page's values ao_page (the data block, or the
// one a contract member writes in): the technician's first; then a comment
// longer than its limit keeps its first characters up to the limit. The
// limit is 2000, or the stored comment's length when that is longer, so a
// save never cuts a text it did not write. 1 refuses the post.
function hd_addcall_submit(ao_page)
{
	var ls_data;
	if(ao_page.technician&&(hd_addcall_technician_submit(ao_page)==1))
		return 1;
	ls_data = dwClient.GetItem(1,"comments");
	if((ls_data!=null)&&(String(ls_data).length>ao_page.comments_limit))
	{
		dwClient.SetItem(1,"comments",String(ls_data).substring(0,ao_page.comments_limit));
		dwClient.AcceptText();
	}
	return 0;
}

// dwClient_OnSubmit
function dwClient_OnSubmit()
{
	return hd_addcall_submit(hd_addcall);
}
// end dwClient_OnSubmit

// The contract members' handlers (additional_call_script.cpp), filled with
// the values the data block gives this file; the page never runs them.
/*@template onsubmit

// dwClient_OnSubmit
function dwClient_OnSubmit()
{
	return hd_addcall_submit(@data@);
}
// end dwClient_OnSubmit
@end*/
/*@template durations
	hd_addcall_durations();
@end*/
/*@template itemerror

// dwClient_ItemError
function dwClient_ItemError(alRow,asColumn,asData)
{
	return hd_addcall_itemerror(asColumn,@texts@);
}
// end dwClient_ItemError
@end*/
/*@template itemchanged

// dwClient_ItemChanged
function dwClient_ItemChanged(alRow,asColumn,asData)
{
	hd_addcall_itemchanged(alRow,asColumn,asData,@none@);
}
// end dwClient_ItemChanged
@end*/
