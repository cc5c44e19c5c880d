// Go: the knowledge-base page with the form's criteria in its query string.
// Every value is URL-encoded; one without a value (the "(All)" product) is
// sent empty.
function dwSearch_ButtonClicked(alRow,asObjName)
{
	if(asObjName!="cb_go")
		return;
	function f_value(as_column)
	{
		var lv_value = dwSearch.GetItem(alRow,as_column);
		return encodeURIComponent(lv_value==null ? "" : String(lv_value));
	}
	parent.location.href = "qvKnowledgeBase.asp?product=" + f_value("product_no") +
		"&searchstr=" + f_value("search_str") +
		"&searchoptions=" + f_value("search_options") +
		"&keywordoptions=" + f_value("keyword_options");
}
