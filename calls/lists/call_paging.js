// The list's own Prior and Next buttons page through the rows (the call
// lists and the further-calls list).
function dwClient_ButtonClicked(alRow,asObjName)
{
	if(asObjName=="cb_next")
		dwClient.ScrollNextPage();
	else if(asObjName=="cb_previous")
		dwClient.ScrollPriorPage();
}
