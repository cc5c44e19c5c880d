// The list's Prior and Next buttons page through the calls found.
function dwClient_ButtonClicked(alRow,asObjName){if(asObjName=="cb_next")dwClient.ScrollNextPage();else if(asObjName=="cb_previous")dwClient.ScrollPriorPage();}
