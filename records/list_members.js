// The text of the record lists' members whose contract returns script
// (record_list_page.cpp): calls of the handlers of list_new.js and
// list_buttons.js with the values the data blocks would give;
// "buttonclicked_alone" pages by itself, for the lists whose page does not
// load list_buttons.js. Not sent to the browser. A template runs from its
// line "//@ <name>" to the next such line, line ends included; each {{slot}}
// is filled with the slot's value as a JSON literal.
//@ clicked
function dwClient_Clicked(alRow,asObjName)
{
	return hd_list_open(asObjName,{{links}});
}
//@ clicked_marked

// dwClient_Clicked
function dwClient_Clicked(alRow,asObjName)
{
	return hd_list_open(asObjName,{{links}});
}
// end dwClient_Clicked
//@ buttonclicked_marked

// dwClient_ButtonClicked
function dwClient_ButtonClicked(alRow,asObjName)
{
	hd_list_page(asObjName);
}
// end dwClient_ButtonClicked
//@ buttonclicked_alone
function dwClient_ButtonClicked(alRow,asObjName)
{
	if(asObjName=="cb_next")
		dwClient.ScrollNextPage();
	else if(asObjName=="cb_previous")
		dwClient.ScrollPriorPage();
}
