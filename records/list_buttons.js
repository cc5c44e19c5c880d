// The paging script of the record lists: a DataWindow button named
// cb_next or cb_previous pages the client object. The data block
// "list_buttons_data" is empty: the script needs nothing of the server.
var hd_list_buttons = JSON.parse(document.getElementById("list_buttons_data").textContent);

// Pages for the button asObjName (the contract members
// of_getbuttonclickedjavascript call it too).
function hd_list_page(asObjName)
{
	if(asObjName=="cb_next")
		dwClient.ScrollNextPage();
	else if(asObjName=="cb_previous")
		dwClient.ScrollPriorPage();
}

// dwClient_ButtonClicked
function dwClient_ButtonClicked(alRow,asObjName)
{
	hd_list_page(asObjName);
}
// end dwClient_ButtonClicked
