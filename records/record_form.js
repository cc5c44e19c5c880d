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

// dwClient_OnSubmit: each check in order; an empty value is announced and
// its field focused, and the post stops (1).
function dwClient_OnSubmit()
{
	var li_i, ls_data, la_check;
	for(li_i = 0; li_i < hd_form.checks.length; li_i++)
	{
		la_check = hd_form.checks[li_i];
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
// end dwClient_OnSubmit

// dwClient_ItemChanged: a drop-down's choice goes into its code column; the
// placeholder stores null.
function dwClient_ItemChanged(alRow,asColumn,asData)
{
	if((asData==hd_form.none)||(asData=="-1"))
		asData = null;
	if(Object.prototype.hasOwnProperty.call(hd_form.codes, asColumn))
		dwClient.SetItem(alRow, hd_form.codes[asColumn], asData);
}
// end dwClient_ItemChanged

// dwClient_Clicked: an object with a link leaves the page, asking first
// when the row has unsaved changes.
function dwClient_Clicked(alRow,asObjName)
{
	var li_status;
	if(!Object.prototype.hasOwnProperty.call(hd_form.links, asObjName))
		return;
	li_status = dwClient.GetItemStatus(alRow,0);
	if((li_status==1)||(li_status==3))
	{
		if(!confirm(hd_form.changes))
			return false;
	}
	window.parent.document.location.href = hd_form.links[asObjName];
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
	try
	{
		dwClient_dataForm[hd_form.focus].focus();
	}
	catch(e)
	{
	}
}
// end f_setfocus
