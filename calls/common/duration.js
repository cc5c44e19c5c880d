// The duration fields' value in seconds, for the technician's forms. The
// pages' automation members return the piece between "// CalcDuration" and
// "// end CalcDuration" as it stands (calls/common/script_section.h).

// Seconds of hours, minutes and seconds (null counts as 0).
// CalcDuration
function CalcDuration(ai_hrs,ai_mins,ai_secs)
{
	if(ai_hrs==null) ai_hrs = 0;
	if(ai_mins==null) ai_mins = 0;
	if(ai_secs==null) ai_secs = 0;
	return Number(ai_hrs)*3600+Number(ai_mins)*60+Number(ai_secs);
}
// end CalcDuration

// Whether the page drew the input of a column (its first row).
function hd_duration_drawn(as_column)
{
	try
	{
		return dwClient_dataForm[as_column+"_0"]!=null;
	}
	catch(e)
	{
		return false;
	}
}

// The hours, minutes and seconds (as_parts, three column names) become
// as_target unless the row's duration format is the standard one (seconds
// typed as they are), in any letter case. A format the page did not send
// (null) is taken from ab_standard, the data block's word. Whatever the
// format says, the duration is made from the parts only when the page drew
// their inputs: a duration typed into a form without them is never rewritten.
function hd_duration_from_parts(as_target,as_parts,ab_standard)
{
	var lv_format = dwClient.GetItem(1,"system_durationformat");
	var lb_standard = (lv_format!=null) ? String(lv_format).toLowerCase()=="standard" : ab_standard===true;
	if(lb_standard)
		return;
	if(!hd_duration_drawn(as_parts[0])&&!hd_duration_drawn(as_parts[1])&&!hd_duration_drawn(as_parts[2]))
		return;
	dwClient.SetItem(1,as_target,CalcDuration(dwClient.GetItem(1,as_parts[0]),dwClient.GetItem(1,as_parts[1]),dwClient.GetItem(1,as_parts[2])));
}
