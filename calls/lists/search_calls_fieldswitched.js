// One of customer, customer group and account manager at a time: each press
// of " ... " shows the next, and only the one shown keeps a value.
var ls_selection = hd_search.selection;

function f_switchfield()
{
	var la_fields = ["customer_no","customer_group_no","account_manager"];
	var la_labels = [hd_search.labels.customer,hd_search.labels.customer_group,hd_search.labels.account_manager];
	var li_shown = ls_selection-1;
	var li_i,lo_input;
	if(li_shown<0||li_shown>2)
		return;
	for(li_i=0;li_i<3;li_i++)
	{
		lo_input = hd_search_input(la_fields[li_i]+"_0");
		if(lo_input)
			lo_input.style.visibility = li_i==li_shown ? "visible" : "hidden";
		if(li_i!=li_shown)
			dwSearch.SetItem(1,la_fields[li_i],"-1");
	}
	dwSearch.SetItem(1,"group_label",la_labels[li_shown]);
	ls_selection = li_shown==2 ? 1 : li_shown+2;
}
