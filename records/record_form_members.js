// The text of the record forms' members whose contract returns script
// (record_script.cpp): each is a call of a handler of record_form.js with
// the values the page's data block would give, so the page's own handler
// and the member's do the same. Not sent to the browser. A template runs
// from its line "//@ <name>" to the next such line, line ends included;
// each {{slot}} is filled with the slot's value as a JSON literal.
//@ mandatory
	if(hd_form_check({{checks}})==1)
		return 1;
//@ onsubmit

// dwClient_OnSubmit
function dwClient_OnSubmit()
{
	return hd_form_check({{checks}});
}
// end dwClient_OnSubmit
//@ itemchanged

// dwClient_ItemChanged
function dwClient_ItemChanged(alRow,asColumn,asData)
{
	hd_form_itemchanged(alRow,asColumn,asData,{{none}},{{codes}});
}
// end dwClient_ItemChanged
//@ setfocus

// f_setfocus
function f_setfocus()
{
	hd_form_focus({{focus}});
}
// end f_setfocus
//@ clicked

// dwClient_Clicked
function dwClient_Clicked(alRow,asObjName)
{
	return hd_form_clicked(alRow,asObjName,{{links}},{{changes}});
}
// end dwClient_Clicked
