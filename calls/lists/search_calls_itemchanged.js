// The range chosen shows its pair of fields: none for all calls, the dates
// for a date range, the call numbers for a call range.
function dwSearch_ItemChanged(alRow,asColumn,asData)
{
	if(asColumn!="range_option")
		return;
	var lo_dates = [hd_search_input("date_from_0"),hd_search_input("date_to_0")];
	var lo_calls = [hd_search_input("call_from_0"),hd_search_input("call_to_0")];
	var li_i;
	for(li_i=0;li_i<2;li_i++)
	{
		if(!lo_dates[li_i]||!lo_calls[li_i])
			continue;
		if(asData==1)
		{
			lo_dates[li_i].disabled = true;
			lo_calls[li_i].disabled = true;
		}
		else if(asData==2)
		{
			lo_dates[li_i].disabled = false;
			lo_dates[li_i].style.visibility = "visible";
			lo_calls[li_i].style.visibility = "hidden";
		}
		else if(asData==3)
		{
			lo_dates[li_i].style.visibility = "hidden";
			lo_calls[li_i].style.visibility = "visible";
			lo_calls[li_i].disabled = false;
		}
	}
}
