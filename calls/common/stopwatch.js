// The technician's stopwatch of the call and further-call forms: the form's
// one button starts, stops and restarts the count of the call's duration.
// The pages' automation members return the pieces between "// <name>" and
// "// end <name>" as they stand (calls/common/script_section.h).

// The form's one button is the stopwatch.
// dwClient_ButtonClicked
function dwClient_ButtonClicked(alRow,asObjName)
{
	Stopwatch();
}
// end dwClient_ButtonClicked

// The count runs in cc_hours, cc_mins and cc_secs. One pending tick at
// most: Up() cancels the one it finds, so a stop and a start within the
// same second never run two chains.
// Stopwatch
var ii_up = null;
var ii_stop = 0;
var ii_start = 1;
var ii_hour = 0;
var ii_min = 0;
var ii_sec = 0;
function Display(ai_hour,ai_min,ai_sec)
{
	dwClient.SetItem(1,"cc_hours",ai_hour);
	dwClient.SetItem(1,"cc_mins",ai_min);
	dwClient.SetItem(1,"cc_secs",ai_sec);
}
function Up()
{
	if(ii_up!=null)
	{
		clearTimeout(ii_up);
		ii_up = null;
	}
	ii_hour = Number(dwClient.GetItem(1,"cc_hours")) || 0;
	ii_min = Number(dwClient.GetItem(1,"cc_mins")) || 0;
	ii_sec = Number(dwClient.GetItem(1,"cc_secs")) || 0;
	UpRepeat();
}
function UpRepeat()
{
	ii_up = null;
	if(ii_stop!=0)
		return;
	ii_sec++;
	if(ii_sec>=60)
	{
		ii_sec = 0;
		ii_min++;
	}
	if(ii_min>=60)
	{
		ii_min = 0;
		ii_hour++;
	}
	Display(ii_hour,ii_min,ii_sec);
	ii_up = setTimeout(UpRepeat,1000);
}
function Stopwatch()
{
	if(ii_start==1)
		ii_start = 0;
	else if(ii_stop==0)
		ii_stop = 1;
	else
		ii_stop = 0;
	Up();
}
// end Stopwatch
