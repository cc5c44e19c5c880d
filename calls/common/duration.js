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
