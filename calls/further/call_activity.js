// The call activity page's own script (nv_call_activity, technicians
// only), after duration.js: the handlers the client object "dwClient" finds
// by name and the page-load routine f_setfocus that the hosting page calls.
// What the server knows comes from the page's data block
// "call_activity_data" (call_activity_script.cpp): the duration format and
// the texts. A handler that needs them is a one-line call of an
// hd_activity_ function given the data block's values; the automation
// members (of_get…javascript) return the same call with the values written
// in, and the handlers without values as they stand here.
var hd_activity = JSON.parse(document.getElementById("call_activity_data").textContent);

// The form has no button of its own.
// dwClient_ButtonClicked
function dwClient_ButtonClicked(alRow,asObjName)
{
}
// end dwClient_ButtonClicked

// Alerts, tries to focus the input, and refuses the submit (1).
function hd_activity_refuse(as_message,as_element)
{
	alert(as_message);
	try { dwClient_dataForm[as_element].focus(); } catch(e) {}
	return 1;
}

// The hours, minutes and seconds become activity_duration (duration.js).
function hd_activity_durations(ab_standard)
{
	hd_duration_from_parts("activity_duration",["c_duration_hh","c_duration_mm","c_duration_ss"],ab_standard);
}

// One required field: an empty as_column alerts as_errmsg, focuses the
// input as_html_column and refuses (1); else 0.
function hd_activity_required(as_column,as_html_column,as_errmsg)
{
	var ls_data = dwClient.GetItem(1,as_column);
	if((ls_data==null)||(ls_data===""))
		return hd_activity_refuse(as_errmsg,as_html_column);
	return 0;
}

// The submit checks over the page's values ao_page (standard, texts): the
// parts become the duration; an empty duration (or, in the standard
// format, a negative one) is refused.
function hd_activity_submit(ao_page)
{
	hd_activity_durations(ao_page.standard);
	if(hd_activity_required("activity_duration",ao_page.standard ? "activity_duration_0" : "c_duration_hh_0",ao_page.texts.musthavevalue)==1)
		return 1;
	if(ao_page.standard&&(Number(dwClient.GetItem(1,"activity_duration"))<0))
		return hd_activity_refuse(ao_page.texts.musthavevalue,"activity_duration_0");
	return 0;
}

// dwClient_OnSubmit
function dwClient_OnSubmit()
{
	return hd_activity_submit(hd_activity);
}
// end dwClient_OnSubmit

// dwClient_UpdateStart
function dwClient_UpdateStart()
{
}
// end dwClient_UpdateStart

// The durations refuse with their own text as_invalid; the engine handles
// the rest.
function hd_activity_itemerror(asColumn,as_invalid)
{
	switch(asColumn)
	{
	case "activity_duration":
	case "c_duration_hh":
	case "c_duration_mm":
	case "c_duration_ss":
		alert(as_invalid);
		return 1;
	}
	return 0;
}

// dwClient_ItemError
function dwClient_ItemError(alRow,asColumn,asData)
{
	return hd_activity_itemerror(asColumn,hd_activity.texts.invalid);
}
// end dwClient_ItemError

// dwClient_ItemChanged
function dwClient_ItemChanged(alRow,asColumn,asData)
{
}
// end dwClient_ItemChanged

// Page load: an empty date shows the browser's now (the server stamps the
// saved record itself); the durations are mirrored into their inputs and
// the first one takes the focus. What the page set up is no change of the
// user's: a tab asks before leaving only after one.
// f_setfocus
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

// The contract members' handlers (call_activity_script.cpp), filled with
// the values the data block gives this file; the page never runs them.
/*@template mandatory
	if(hd_activity_required(@column@,@field@,@message@)==1)
		return 1;
@end*/
/*@template onsubmit

// dwClient_OnSubmit
function dwClient_OnSubmit()
{
	return hd_activity_submit(@data@);
}
// end dwClient_OnSubmit
@end*/
/*@template durations
	hd_activity_durations();
@end*/
/*@template itemerror

// dwClient_ItemError
function dwClient_ItemError(alRow,asColumn,asData)
{
	return hd_activity_itemerror(asColumn,@invalid@);
}
// end dwClient_ItemError
@end*/
