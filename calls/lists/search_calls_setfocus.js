// Called by the hosting page once it has loaded: shows the fields of the
// range and the selection the panel was made with.
function f_setfocus()
{
	try
	{
		var ll_range = dwSearch.GetItem(1,"range_option");
		dwSearch_ItemChanged(1,"range_option",ll_range);
		f_switchfield();
	}
	catch(e)
	{
	}
}
