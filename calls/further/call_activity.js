// The call activity page's own script (nv_call_activity, technicians
// only): the handlers the client object "dwClient" finds by name and the
// page-load routine f_setfocus that the hosting page calls. What the server
// knows comes from the page's data block "call_activity_data"
// (call_activity_script.cpp): the duration format and the texts.
var hd_activity = JSON.parse(document.getElementById("call_activity_data").textContent);

// dwClient_ButtonClicked: the form has no button of its own.
function dwClient_ButtonClicked(alRow,asObjName)
{
}
// end dwClient_ButtonClicked

// dwClient_OnSubmit: hours, minutes and seconds become the duration in
// seconds; an empty duration (or, in the standard format, a negative one)
// is refused.
function dwClient_OnSubmit()
{
	var ls_data;
	if(String(dwClient.GetItem(1,"system_durationformat")).toLowerCase()!="standard")
		dwClient.SetItem(1,"activity_duration",CalcDuration(dwClient.GetItem(1,"c_duration_hh"),dwClient.GetItem(1,"c_duration_mm"),dwClient.GetItem(1,"c_duration_ss")));
	ls_data = dwClient.GetItem(1,"activity_duration");
	if((ls_data==null)||(ls_data===""))
		return f_refuse(hd_activity.texts.musthavevalue,hd_activity.standard ? "activity_duration_0" : "c_duration_hh_0");
	if(hd_activity.standard&&(Number(ls_data)<0))
		return f_refuse(hd_activity.texts.musthavevalue,"activity_duration_0");
	return 0;
}
// end dwClient_OnSubmit

// f_refuse: alerts, tries to focus the input, and refuses the submit.
function f_refuse(as_message,as_element)
{
	alert(as_message);
	try { dwClient_dataForm[as_element].focus(); } catch(e) {}
	return 1;
}

// dwClient_UpdateStart
function dwClient_UpdateStart()
{
}
// end dwClient_UpdateStart

// dwClient_ItemError: the durations refuse with their own text.
function dwClient_ItemError(alRow,asColumn,asData)
{
	switch(asColumn)
	{
	case "activity_duration":
	case "c_duration_hh":
	case "c_duration_mm":
	case "c_duration_ss":
		alert(hd_activity.texts.invalid);
		return 1;
	}
	return 0;
}
// end dwClient_ItemError

// dwClient_ItemChanged
function dwClient_ItemChanged(alRow,asColumn,asData)
{
}
// end dwClient_ItemChanged

// f_setfocus: an empty date shows the browser's now (the server stamps the
// saved record itself); the durations are mirrored into their inputs and
// the first one takes the focus. What the page set up is no change of the
// user's: a tab asks before leaving only after one.
function f_setfocus()
{
	var lv_value;
	if(dwClient.GetItem(1,"activity_date")==null)
		dwClient.SetItem(1,"activity_date",new DW_DatetimeClass2(DW_Today(),DW_Now()));
	["activity_duration","c_duration_hh","c_duration_mm","c_duration_ss"].forEach(function(as_column){
		try
		{
			lv_value = dwClient.GetItem(1,as_column);
			dwClient_dataForm[as_column+"_0"].value = lv_value;
			dwClient_ItemChanged(1,as_column,lv_value);
		}
		catch(e)
		{
		}
	});
	dwClient.SetItemStatus(1,0,dwClient.GetItemStatus(1,0)>=2 ? 2 : 0);
	try
	{
		dwClient_dataForm.activity_duration_0.focus();
		return;
	}
	catch(e)
	{
	}
	try
	{
		dwClient_dataForm.c_duration_hh_0.focus();
	}
	catch(e)
	{
	}
}
// end f_setfocus

