// The custom-field edit page: a number or date field that does not take
// what was typed says so with the field's label and is reset (numbers to 0,
// dates to today); a tab asks before it leaves a changed form. The page's
// data block "custom_fields_data":
//   fields   {column: {message, reset}} of the number and date fields in use
//   tabs     the strip's targets by position ("" for the page's own tab)
//   changes  the question before leaving changes
var hd_custom_fields = JSON.parse(document.getElementById("custom_fields_data").textContent);

// The item-error handler over fields: the data block's, or those the
// contract member of_getitemerrorjavascript passes. 1 keeps the reset value.
function hd_custom_fields_itemerror(alRow,asColumn,fields)
{
	if(!Object.prototype.hasOwnProperty.call(fields, asColumn))
		return 0;
	alert(fields[asColumn].message);
	dwClient.SetItem(alRow,asColumn,fields[asColumn].reset);
	return 1;
}

function dwClient_ItemError(alRow,asColumn,asData)
{
	return hd_custom_fields_itemerror(alRow,asColumn,hd_custom_fields.fields);
}

// A tab cell's click: false when the user keeps his changes.
function hd_custom_fields_tab(ai_tab)
{
	var li_status = dwClient.GetItemStatus(dwClient.GetRow(),0);
	if(((li_status==1)||(li_status==3)) && !confirm(hd_custom_fields.changes))
		return false;
	window.parent.document.location.href = hd_custom_fields.tabs[ai_tab];
}

// The contract members' texts (docs/page-scripts.md), filled by the page
// with JSON values. of_getitemerrorjavascript: the handler over the fields
// it passes.
/*@template itemerror
function dwClient_ItemError(alRow,asColumn,asData)
{
	return hd_custom_fields_itemerror(alRow,asColumn,@fields@);
}
@end*/

// of_gettabsjava: the attributes of the strip's cell at position tab.
/*@template tab
onMouseover="this.style.cursor = 'hand';" onClick="return hd_custom_fields_tab(@tab@);"
@end*/
