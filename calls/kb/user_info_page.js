// The home page's call-number box: Go opens the typed call. Only digits are
// a call number; anything else is refused here with a message.
var hd_home = JSON.parse(document.getElementById("user_info_page_data").textContent);

function dwClient_ButtonClicked(alRow,asObjName)
{
	if(asObjName!="cb_go")
		return;
	var ls_call = dwClient.GetItem(alRow,"call_no");
	ls_call = ls_call==null ? "" : String(ls_call).replace(/^\s+|\s+$/g,"");
	if(!/^[0-9]+$/.test(ls_call))
	{
		alert(hd_home.texts.digits_only);
		return;
	}
	parent.location.href = hd_home.target + "?call_no=" + encodeURIComponent(ls_call);
}
