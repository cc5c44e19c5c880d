// A date or call number the panel refuses: its own message, no other.
function dwSearch_ItemError(alRow,asColumn,asData)
{
	switch(asColumn)
	{
	case "date_from":
		alert(hd_search.texts.invalid_date_from);
		return 1;
	case "date_to":
		alert(hd_search.texts.invalid_date_to);
		return 1;
	case "call_from":
	case "call_to":
		alert(hd_search.texts.invalid_call_range);
		dwSearch.SetItem(alRow,asColumn,0);
		return 1;
	}
	return 0;
}
