// The custom-field view page: a click on the form's "t_details" text goes
// to the record's main page (the read-only form has no such text, so a
// click never leaves the page); a tab cell goes to its target. The data
// block "custom_fields_view_data": details (the main page), tabs (the
// strip's targets by position).
var hd_custom_fields_view = JSON.parse(document.getElementById("custom_fields_view_data").textContent);

// The click handler with the main page's address (the data block's, or the
// one the contract member of_getclickedjavascript passes).
function hd_custom_fields_clicked(asObjName,as_details)
{
	if(asObjName=="t_details")
		window.parent.document.location.href=as_details;
}

function dwClient_Clicked(alRow,asObjName)
{
	hd_custom_fields_clicked(asObjName,hd_custom_fields_view.details);
}

function hd_custom_fields_tab(ai_tab)
{
	window.parent.document.location.href = hd_custom_fields_view.tabs[ai_tab];
}

// The contract members' texts (docs/page-scripts.md), filled by the page
// with JSON values. of_getclickedjavascript: the handler with the main
// page's address.
/*@template clicked
function dwClient_Clicked(alRow,asObjName)
{
	hd_custom_fields_clicked(asObjName,@details@);
}
@end*/

// of_gettabsjava: the attributes of the strip's cell at position tab.
/*@template tab
onMouseover="this.style.cursor = 'hand';" onClick="return hd_custom_fields_tab(@tab@);"
@end*/
