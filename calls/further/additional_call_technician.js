// The technician's part of the further-call page's script, after
// additional_call.js, stopwatch.js and duration.js: the field handlers, the
// page-load routine and the submit checks of the duration and the date.
// Reads hd_addcall, the page's data block, only in the handlers; the
// contract members write the values in instead (additional_call.js).

// The date and the durations refuse with their own text (ao_texts:
// invalid_date, invalid_duration); the engine handles the rest.
function hd_addcall_itemerror(asColumn,ao_texts)
{
	switch(asColumn)
	{
	case "date_logged":
		alert(ao_texts.invalid_date);
		return 1;
	case "call_duration":
	case "cc_mins":
	case "cc_secs":
	case "cc_hours":
		alert(ao_texts.invalid_duration);
		return 1;
	}
	return 0;
}

// dwClient_ItemError
function dwClient_ItemError(alRow,asColumn,asData)
{
	return hd_addcall_itemerror(asColumn,hd_addcall.texts);
}
// end dwClient_ItemError

// The assigned-to choice goes into assigned_to; the not-assigned entry
// (as_none or "-1") stores null.
function hd_addcall_itemchanged(alRow,asColumn,asData,as_none)
{
	if((asData==as_none)||(asData=="-1"))
		asData = null;
	if(asColumn=="user_name")
		dwClient.SetItem(alRow,"assigned_to",asData);
}

// dwClient_ItemChanged
function dwClient_ItemChanged(alRow,asColumn,asData)
{
	hd_addcall_itemchanged(alRow,asColumn,asData,hd_addcall.none);
}
// end dwClient_ItemChanged

// Page load: an empty date takes the browser's now; the row is mirrored
// into the inputs and the first duration input takes the focus. What the
// page set up is no change of the user's: a tab asks before leaving only
// after one.
// f_setfocus
function f_setfocus()
{
	var lv_value;
	function f_step(af_step)
	{
		try
		{
			af_step();
		}
		catch(e)
		{
		}
	}
	if(dwClient.GetItem(1,"date_logged")==null)
		dwClient.SetItem(1,"date_logged",new DW_DatetimeClass2(DW_Today(),DW_Now()));
	f_step(function(){
		lv_value = dwClient.GetItem(1,"comments");
		if(lv_value!=null)
			dwClient_dataForm.comments_0.value = lv_value;
	});
	["call_duration","cc_hours","cc_mins","cc_secs"].forEach(function(as_column){
		f_step(function(){
			lv_value = dwClient.GetItem(1,as_column);
			dwClient_dataForm[as_column+"_0"].value = lv_value;
			dwClient_ItemChanged(1,as_column,lv_value);
		});
	});
	dwClient.SetItemStatus(1,0,dwClient.GetItemStatus(1,0)>=2 ? 2 : 0);
	try
	{
		dwClient_dataForm.call_duration_0.focus();
		return;
	}
	catch(e)
	{
	}
	try
	{
		dwClient_dataForm.cc_secs_0.focus();
		dwClient_dataForm.cc_mins_0.focus();
		dwClient_dataForm.cc_hours_0.focus();
	}
	catch(e)
	{
	}
}
// end f_setfocus

// The hours, minutes and seconds become call_duration (duration.js).
function hd_addcall_durations(ab_standard)
{
	hd_duration_from_parts("call_duration",["cc_hours","cc_mins","cc_secs"],ab_standard);
}

// The technician's submit checks over the page's values ao_page (standard,
// call_logged, texts): the duration must be above 0; the date logged must
// not lie in the future (to the minute) and must lie after the initial
// call's (the same day: a later hour and minute). 1 refuses, after an
// alert and the focus on the field; 0 passes and stops the stopwatch.
function hd_addcall_technician_submit(ao_page)
{
	var ls_data,lo_date,lo_today,lo_now,ld_logged,ld_logged_time,ld_today,ld_now,la_call,ld_call,ld_call_time;
	var lo_texts = ao_page.texts;
	// The client runtime counts every browser's year from 1900.
	function f_day(ai_year,ai_month,ai_day,ai_hour,ai_min)
	{
		var ld_day = new Date(2000,0,1,ai_hour||0,ai_min||0,0,0);
		ld_day.setFullYear(ai_year,ai_month,ai_day);
		return ld_day;
	}
	function f_refuse(as_message,as_element)
	{
		alert(as_message);
		try { dwClient_dataForm[as_element].focus(); } catch(e) {}
		return 1;
	}
	dwClient.AcceptText();
	hd_addcall_durations(ao_page.standard);
	ls_data = dwClient.GetItem(1,"call_duration");
	if((ls_data==null)||!(Number(ls_data)>0))
		return f_refuse(lo_texts.musthavevalue,ao_page.standard ? "call_duration_0" : "cc_hours_0");
	lo_date = dwClient.GetItem(1,"date_logged");
	if(lo_date==null)
		return f_refuse(lo_texts.invalid_date,"date_logged_0");
	lo_today = DW_Today();
	lo_now = DW_Now();
	ld_today = f_day(lo_today.year+1900,lo_today.month,lo_today.day);
	ld_now = f_day(lo_today.year+1900,lo_today.month,lo_today.day,lo_now.hour,lo_now.min);
	ld_logged = f_day(lo_date.year+1900,lo_date.month,lo_date.day);
	ld_logged_time = f_day(lo_date.year+1900,lo_date.month,lo_date.day,lo_date.hour,lo_date.min);
	if(ld_logged>ld_today)
		return f_refuse(lo_texts.future_date,"date_logged_0");
	if((ld_logged.getTime()==ld_today.getTime())&&(ld_logged_time>ld_now))
		return f_refuse(lo_texts.future_time,"date_logged_0");
	la_call = ao_page.call_logged;
	if(la_call!=null)
	{
		ld_call = f_day(la_call[0],la_call[1],la_call[2]);
		ld_call_time = f_day(la_call[0],la_call[1],la_call[2],la_call[3],la_call[4]);
		if(ld_logged<ld_call)
			return f_refuse(lo_texts.before_call_date,"date_logged_0");
		if((ld_logged.getTime()==ld_call.getTime())&&(ld_logged_time<=ld_call_time))
			return f_refuse(lo_texts.before_call_time,"date_logged_0");
	}
	ii_stop = 1;
	return 0;
}

// A technician's new entry is timed from the page's opening; a refused
// save's form (new_call false) keeps the watch stopped. (Without a
// data block, in the contract members' script, of_getjavascript starts it.)
if((hd_addcall!=null)&&hd_addcall.new_call)
	Stopwatch();
