// GO: the list page again, with the panel's choice as its query keys, in
// the order of the list page's arguments. A key without a value (the dates
// or call numbers a range does not use, an end of the call range left
// empty, the product "(All)" when its text comes) is sent empty.
function dwSearch_ButtonClicked(alRow,asObjName)
{
	if(asObjName!="cb_go")
		return;
	var ll_range,ldt_from,ldt_to,ll_call_from,ll_call_to,ll_logged_by,ll_manager,ll_customer,ll_group,ll_product,ll_assigned,ll_status;
	ll_range = dwSearch.GetItem(1,"range_option");
	if(ll_range==2)
	{
		ldt_from = dwSearch.GetItem(1,"date_from");
		ldt_to = dwSearch.GetItem(1,"date_to");
	}
	else if(ll_range==3)
	{
		ll_call_from = dwSearch.GetItem(1,"call_from");
		ll_call_to = dwSearch.GetItem(1,"call_to");
		// An end left empty (null) leaves the range open on that side.
		if((ll_call_from!=null)&&(ll_call_to!=null)&&(Number(ll_call_to)<Number(ll_call_from)))
		{
			alert(hd_search.texts.invalid_call_range);
			return;
		}
	}
	ll_logged_by = dwSearch.GetItem(1,"logged_by");
	ll_manager = dwSearch.GetItem(1,"account_manager");
	ll_customer = dwSearch.GetItem(1,"customer_no");
	ll_group = dwSearch.GetItem(1,"customer_group_no");
	ll_product = dwSearch.GetItem(1,"product_no");
	if(ll_product==hd_search.all)
		ll_product = null;
	ll_assigned = dwSearch.GetItem(1,"assigned_to");
	ll_status = dwSearch.GetItem(1,"call_status");
	var la_keys = [["range",ll_range],["datefrom",ldt_from],["dateto",ldt_to],["Callfrom",ll_call_from],["Callto",ll_call_to],
		["loggedby",ll_logged_by],["account_manager",ll_manager],["customer",ll_customer],["customer_group",ll_group],
		["product",ll_product],["assignedto",ll_assigned],["callstatus",ll_status]];
	var ls_link = hd_search.page;
	var li_i;
	for(li_i=0;li_i<la_keys.length;li_i++)
		ls_link += (li_i==0?"?":"&") + la_keys[li_i][0] + "=" +
			encodeURIComponent(la_keys[li_i][1]==null ? "" : String(la_keys[li_i][1]));
	parent.location.href = ls_link;
}
