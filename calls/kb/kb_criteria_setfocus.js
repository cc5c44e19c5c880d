// Called by the hosting page once it has loaded: the focus to the search box.
function f_setfocus()
{
	try
	{
		dwSearch_dataForm.search_str_0.focus();
	}
	catch(e)
	{
	}
}
