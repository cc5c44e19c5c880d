// The record forms' own script (customer and contact details; the product
// forms reuse it), for technicians: the handlers the client object
// "dwClient" finds by name and the page-load routine f_setfocus that the
// hosting page calls. What the server knows comes from the data block
// "record_form_data" (customer_details_script.cpp, contact page):
//   checks   [[column, entry field, message], ...]: the submit checks in order
//   none     the drop-downs' placeholder text
//   codes    {drop-down column: code column}
//   focus    the entry field f_setfocus focuses
//   links    {object name: address} of dwClient_Clicked, with "changes",
//            the question asked before leaving a changed row
var hd_form = JSON.parse(document.getElementById("record_form_data").textContent);

// The submit checks in order over la_checks (the data block's, or those a
// contract member passes): an empty value is announced and its field
// focused, and the post stops (1).
function hd_form_check(la_checks)
{
	var li_i, ls_data, la_check;
	for(li_i = 0; li_i < la_checks.length; li_i++)
	{
		la_check = la_checks[li_i];
		ls_data = dwClient.GetItem(1, la_check[0]);
		if((ls_data==null)||(ls_data===""))
		{
			alert(la_check[2]);
			try
			{
				dwClient_dataForm[la_check[1]].focus();
			}
			catch(e)
			{
				return 1;
			}
			return 1;
		}
	}
	return 0;
}

// dwClient_OnSubmit
function dwClient_OnSubmit()
{
	return hd_form_check(hd_form.checks);
}
// end dwClient_OnSubmit

// A drop-down's choice goes into its code column (codes {drop-down column:
// code column}); the placeholder (as_none or "-1") stores null.
function hd_form_itemchanged(alRow,asColumn,asData,as_none,codes)
{
	if((asData==as_none)||(asData=="-1"))
		asData = null;
	if(Object.prototype.hasOwnProperty.call(codes, asColumn))
		dwClient.SetItem(alRow, codes[asColumn], asData);
}

// dwClient_ItemChanged
function dwClient_ItemChanged(alRow,asColumn,asData)
{
	hd_form_itemchanged(alRow,asColumn,asData,hd_form.none,hd_form.codes);
}
// end dwClient_ItemChanged

// An object with a link (links {object name: address}) leaves the page,
// asking as_changes first when the row has unsaved changes.
function hd_form_clicked(alRow,asObjName,links,as_changes)
{
	var li_status;
	if(!Object.prototype.hasOwnProperty.call(links, asObjName))
		return;
	li_status = dwClient.GetItemStatus(alRow,0);
	if((li_status==1)||(li_status==3))
	{
		if(!confirm(as_changes))
			return false;
	}
	window.parent.document.location.href = links[asObjName];
}

// dwClient_Clicked
function dwClient_Clicked(alRow,asObjName)
{
	return hd_form_clicked(alRow,asObjName,hd_form.links,hd_form.changes);
}
// end dwClient_Clicked

// f_setfocus: the first field takes the focus. The server's set-up (the
// drop-down values, the stamps of the row) marks the row as changed; it
// counts as not changed (new for a new record) until the user changes
// something, so that only the user's edits make a tab ask before leaving.
function f_setfocus()
{
	var ll_row = dwClient.GetRow();
	if(ll_row > 0)
		dwClient.SetItemStatus(ll_row, 0, dwClient.GetItemStatus(ll_row, 0) >= 2 ? 2 : 0);
	hd_form_focus(hd_form.focus);
}
// end f_setfocus

// Focuses the entry field as_field, if the form has it.
function hd_form_focus(as_field)
{
	try
	{
		dwClient_dataForm[as_field].focus();
	}
	catch(e)
	{
	}
}
