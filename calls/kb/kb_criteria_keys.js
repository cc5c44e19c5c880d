// Enter in the keyword box runs Go, as the button does: the form itself
// posts nothing. The listener sits on the document, since the form follows
// this script in the page.
document.addEventListener("keydown",function(ao_event)
{
	var lo_box = ao_event.target;
	if((ao_event.key!=="Enter")||ao_event.isComposing||!lo_box||(lo_box.name!=="search_str_0")||
		!lo_box.form||(lo_box.form.id!=="dwSearch_dataForm"))
		return;
	ao_event.preventDefault();
	// The typed text is taken into the row first, as leaving the box would.
	if(dwSearch.AcceptText()!=1)
		return;
	dwSearch_ButtonClicked(dwSearch.GetRow(),"cb_go");
});
