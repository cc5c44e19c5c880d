// Go: the knowledge-base page with the form's criteria in its query string.
// Every value is URL-encoded; the "(All)" product is sent empty.
function dwSearch_ButtonClicked(alRow,asObjName)
{
	if(asObjName!="cb_go")
		return;
	var ls_search = dwSearch.GetItem(alRow,"search_str");
	if(ls_search==null)
		ls_search = "";
	var ll_product = dwSearch.GetItem(alRow,"product_no");
	if(ll_product==null)
		ll_product = "";
	var ll_search_options = dwSearch.GetItem(alRow,"search_options");
	var ll_keyword_options = dwSearch.GetItem(alRow,"keyword_options");
	parent.location.href = "qvKnowledgeBase.asp?product=" + encodeURIComponent(String(ll_product)) +
		"&searchstr=" + encodeURIComponent(String(ls_search)) +
		"&searchoptions=" + encodeURIComponent(String(ll_search_options)) +
		"&keywordoptions=" + encodeURIComponent(String(ll_keyword_options));
}
