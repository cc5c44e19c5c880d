// The call page's own script (nv_logged_calls), for every user type: the
// handlers the client object "dwClient" finds by name, the page-load routine
// f_setfocus that the hosting page calls, and the option builder. What the
// server knows comes from the page's data block "logged_calls_data"
// (logged_calls_script_data.cpp): texts, lists, formats, dates and levels.
// A technician's page adds logged_calls_technician.js after this file.
var hd_call = JSON.parse(document.getElementById("logged_calls_data").textContent);

// Every category and sub-category pair: [category, sub-category, description].
var arrCategories = hd_call.categories;

// dwClient_UpdateStart
function dwClient_UpdateStart()
{
}
// end dwClient_UpdateStart

// dwClient_ItemError: the date and duration fields refuse with their own
// text; the contract list refuses silently; the engine handles the rest.
function dwClient_ItemError(alRow,asColumn,asData)
{
	var ls_field = null;
	switch(asColumn)
	{
	case "date_logged":
	case "due_date":
	case "date_closed":
		ls_field = asColumn;
		break;
	case "call_duration":
	case "cc_hours":
	case "cc_mins":
	case "cc_secs":
		ls_field = "call_duration";
		break;
	case "total_duration":
	case "cc_total_hours":
	case "cc_total_mins":
	case "cc_total_secs":
		ls_field = "total_duration";
		break;
	case "contract_description":
		return 1;
	}
	if(ls_field==null)
		return 0;
	alert(hd_call.texts.invalid[ls_field]);
	return 1;
}
// end dwClient_ItemError

// Rebuilds the serial and contract lists (technicians) for the row's
// customer and product, once the arrays hold that customer's rows.
function f_RebuildLists()
{
	if(typeof f_CustomerLists=="function")
		f_CustomerLists(dwClient.GetItem(dwClient.GetRow(),"cust_no"),f_ShowLists);
}
function f_ShowLists()
{
	var ll_product_no = dwClient.GetItem(dwClient.GetRow(),"product_no");
	var ll_cust_no = dwClient.GetItem(dwClient.GetRow(),"cust_no");
	GetSerialNos(ll_cust_no,ll_product_no);
	GetContracts(ll_cust_no,ll_product_no);
}

// A check box that enables its date and fills it with now when empty.
function f_DateBox(asData,as_date)
{
	if(asData==0)
		dwClient_dataForm[as_date+"_0"].disabled = true;
	else if(asData==1)
	{
		if(dwClient.GetItem(1,as_date)==null)
			dwClient.SetItem(1,as_date,new DW_DatetimeClass2(DW_Today(),DW_Now()));
		dwClient_dataForm[as_date+"_0"].disabled = false;
	}
}

// dwClient_ItemChanged: keeps each code column in step with its drop-down;
// the none entry ("-1" or the none text) stores null.
function dwClient_ItemChanged(alRow,asColumn,asData)
{
	var lo_list,li_i;
	if((asData==hd_call.none)||(asData=="-1"))
		asData = null;
	switch(asColumn)
	{
	case "cust_name":
		// Another customer's lists show no serial number and no contract
		// chosen, and the row holds none: the last customer's are no
		// choice of this one's.
		if(String(dwClient.GetItem(alRow,"cust_no"))!=String(asData))
		{
			dwClient.SetItem(alRow,"serial_no",null);
			dwClient.SetItem(alRow,"contract_description",null);
			dwClient.SetItem(alRow,"customer_contract_no",null);
		}
		dwClient.SetItem(alRow,"cust_no",asData);
		f_RebuildLists();
		break;
	case "call_category_description":
		if(hd_call.technician)
		{
			lo_list = dwClient_dataForm.sub_category_description_0;
			while(lo_list.options.length>0)
				lo_list.remove(0);
			lo_list.add(f_GetElement("",hd_call.none));
			if(asData!=null)
				for(li_i=0;li_i<arrCategories.length;li_i++)
					if(arrCategories[li_i][0]==asData)
						lo_list.add(f_GetElement(arrCategories[li_i][1],arrCategories[li_i][2]));
			dwClient.SetItem(alRow,"sub_category",null);
		}
		dwClient.SetItem(alRow,"call_category",asData);
		break;
	case "sub_category_description":
		if(asData=="")
			asData = null;
		dwClient.SetItem(alRow,"sub_category",asData);
		break;
	case "product_description":
		dwClient.SetItem(alRow,"product_no",asData);
		if(hd_call.technician)
			f_RebuildLists();
		break;
	case "serial_no":
		dwClient.SetItem(alRow,"serial_no",asData);
		break;
	case "contract_description":
		if(asData=="")
			asData = null;
		dwClient.SetItem(alRow,"customer_contract_no",asData);
		if(typeof CheckAllowance=="function") CheckAllowance(asData);
		break;
	case "call_type_description":
		dwClient.SetItem(alRow,"call_type",asData);
		break;
	case "call_status_description":
		dwClient.SetItem(alRow,"status_no",asData);
		break;
	case "call_priority_description":
		dwClient.SetItem(alRow,"priority_no",asData);
		break;
	case "user_name":
		dwClient.SetItem(alRow,"assigned_to",asData);
		break;
	case "cbx_due_date":
		f_DateBox(asData,"due_date");
		break;
	case "call_closed":
		f_DateBox(asData,"date_closed");
		break;
	}
}
// end dwClient_ItemChanged

// f_setfocus: mirrors the row into the inputs after page load, replays the
// change handler for them and focuses the first field that takes it. Each
// step that needs an element the form lacks ends alone.
function f_setfocus()
{
	var lv_value,li_i,la_focus;
	// A null value shows as "": the none entry ("(None)") of the lists the
	// script builds, where a drop-down would take "null" for a choice it
	// lacks and show none (a form drawn again after a refused save holds
	// null for a none chosen).
	function f_mirror(as_column,av_value)
	{
		dwClient_dataForm[as_column+"_0"].value = av_value==null ? "" : av_value;
		dwClient_ItemChanged(1,as_column,av_value);
	}
	function f_item(as_column)
	{
		return dwClient.GetItem(1,as_column);
	}
	function f_step(af_step)
	{
		try
		{
			af_step();
		}
		catch(e)
		{
		}
	}
	f_step(function(){ f_mirror("cust_name",f_item("cust_name")); });
	if(f_item("date_logged")==null)
		dwClient.SetItem(1,"date_logged",new DW_DatetimeClass2(DW_Today(),DW_Now()));
	f_step(function(){
		lv_value = f_item("contact_name");
		if(lv_value!=null)
			dwClient_dataForm.contact_name_0.value = lv_value;
	});
	f_step(function(){
		f_mirror("call_type_description",f_item("call_type_description"));
		f_mirror("call_category_description",f_item("call_category_description"));
	});
	f_step(function(){
		lv_value = f_item("sub_category_description");
		if(lv_value!=-1)
			f_mirror("sub_category_description",lv_value);
	});
	f_step(function(){
		lv_value = f_item("product_description");
		if(lv_value==null)
			lv_value = hd_call.none;
		f_mirror("product_description",lv_value);
	});
	f_step(function(){
		GetSerialNos(f_item("cust_name"),f_item("product_description"));
		f_mirror("serial_no",f_item("serial_no"));
	});
	f_step(function(){
		GetContracts(f_item("cust_name"),f_item("product_description"));
		lv_value = f_item("contract_description");
		if(lv_value!=-1)
			f_mirror("contract_description",lv_value);
	});
	f_step(function(){ f_mirror("call_status_description",f_item("call_status_description")); });
	f_step(function(){
		lv_value = f_item("call_priority_description");
		if(lv_value=="")
			lv_value = hd_call.none;
		f_mirror("call_priority_description",lv_value);
	});
	["call_description","problem","solution"].forEach(function(as_column){
		f_step(function(){
			lv_value = f_item(as_column);
			if(lv_value!=null)
				dwClient_dataForm[as_column+"_0"].value = lv_value;
		});
	});
	f_step(function(){
		lv_value = f_item("user_name");
		if(lv_value==null)
			lv_value = -1;
		f_mirror("user_name",lv_value);
	});
	["cbx_due_date","call_duration","cc_hours","cc_mins","cc_secs"].forEach(function(as_column){
		f_step(function(){ f_mirror(as_column,f_item(as_column)); });
	});
	["out_of_hours","call_closed"].forEach(function(as_column){
		f_step(function(){
			lv_value = f_item(as_column);
			if(lv_value==0)
				dwClient_dataForm[as_column+"_0"].checked = false;
			dwClient_ItemChanged(1,as_column,lv_value);
		});
	});
	["total_duration","cc_total_hours","cc_total_mins","cc_total_secs"].forEach(function(as_column){
		f_step(function(){ f_mirror(as_column,f_item(as_column)); });
	});
	// The row as loaded is where the user starts: what the page set up, here
	// and on the server (codes, lists, formats, an empty logged date), is
	// still posted but is no change of the user's; a tab asks before leaving
	// only after one.
	dwClient.SetItemStatus(1,0,dwClient.GetItemStatus(1,0)>=2 ? 2 : 0);
	la_focus = new Array("cust_name_0","contact_name_0","call_type_description_0",
		"call_category_description_0","sub_category_description_0","contract_description_0",
		"product_description_0","serial_no_0","call_status_description_0",
		"call_priority_description_0","call_description_0");
	for(li_i=0;li_i<la_focus.length;li_i++)
	{
		try
		{
			dwClient_dataForm[la_focus[li_i]].focus();
			if(document.activeElement==dwClient_dataForm[la_focus[li_i]])
				break;
		}
		catch(e)
		{
		}
	}
}
// end f_setfocus

// f_GetElement: a new option element.
function f_GetElement(as_value,as_text)
{
	var lo_option = document.createElement("option");
	lo_option.value = as_value;
	lo_option.text = as_text;
	return lo_option;
}
// end f_GetElement
