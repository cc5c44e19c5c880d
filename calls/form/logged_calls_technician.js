// The technician's part of the call page's script, after logged_calls.js,
// stopwatch.js and duration.js: the serial-number and contract lists with
// their warning and allowance texts and the submit checks. Reads hd_call,
// the page's data block.

// The arrays hold one customer's rows, the call's (hd_call.lists_customer,
// null for none): another customer's are asked of the host when one is
// picked.
// [customer, product, serial number] of the customer's products with a serial.
var arrSerials = hd_call.serials;
// [customer, description, customer contract, contract kind, allowance (0/1),
//  allowance type, allowance value, calls used, duration used] of the
// customer's contracts current today.
var arrContracts = hd_call.contracts;
// [contract kind, product] of the customer's contract kinds.
var arrContractTypes = hd_call.contract_types;
// [customer, current contracts, all contracts] of the customer, when warned.
var arrCustomersToWarn = hd_call.customers_to_warn;

// customer lists
// A customer as the arrays are keyed: a text, or null for none.
function f_ListsKey(av_customer)
{
	if((av_customer==null)||(av_customer==="")||(av_customer==-1))
		return null;
	return String(av_customer);
}
var hd_lists_customer = f_ListsKey(hd_call.lists_customer);
var hd_lists_pending = null,hd_lists_asked = 0;
function f_TakeLists(as_customer,ao_lists)
{
	hd_lists_customer = as_customer;
	arrSerials = ao_lists.serials||[];
	arrContracts = ao_lists.contracts||[];
	arrContractTypes = ao_lists.contract_types||[];
	arrCustomersToWarn = ao_lists.customers_to_warn||[];
}
// Calls af_show once the arrays hold the customer's rows: at once when they
// do, else with empty lists now and again when the host's answer comes.
// Only the answer for the customer asked last is taken; one that fails
// leaves the lists empty.
function f_CustomerLists(al_CustNo,af_show)
{
	var ls_customer = f_ListsKey(al_CustNo),li_asked;
	if(ls_customer===hd_lists_customer)
	{
		// An answer still to come is for a customer no longer chosen.
		if(hd_lists_pending!==null)
		{
			hd_lists_pending = null;
			hd_lists_asked++;
		}
		af_show();
		return;
	}
	if((ls_customer!==null)&&(ls_customer===hd_lists_pending))
		return;
	li_asked = ++hd_lists_asked;
	hd_lists_pending = ls_customer;
	f_TakeLists(null,{});
	af_show();
	if(ls_customer===null)
		return;
	fetch(hd_call.lists_page+"?cust_no="+encodeURIComponent(ls_customer),
		{credentials:"same-origin",headers:{"Accept":"application/json"}})
		.then(function(ao_answer){
			if(!ao_answer.ok)
				throw new Error(String(ao_answer.status));
			return ao_answer.json();
		})
		.then(function(ao_lists){
			if(li_asked!=hd_lists_asked)
				return;
			hd_lists_pending = null;
			f_TakeLists(ls_customer,ao_lists);
			af_show();
		},function(){
			if(li_asked==hd_lists_asked)
				hd_lists_pending = null;
		});
}
// end customer lists

// serial numbers
function ClearSerialNos()
{
	var lo_list = dwClient_dataForm.serial_no_0;
	while(lo_list&&lo_list.options.length>0)
		lo_list.remove(0);
}
function GetSerialNos(al_CustNo,al_ProdNo)
{
	var lo_list,li_i;
	ClearSerialNos();
	lo_list = dwClient_dataForm.serial_no_0;
	if(!lo_list)
		return;
	lo_list.add(f_GetElement("",hd_call.none));
	if((al_CustNo==null)||(al_CustNo==-1)||(al_ProdNo==null)||(al_ProdNo==-1))
		return;
	for(li_i=0;li_i<arrSerials.length;li_i++)
		if((arrSerials[li_i][0]==al_CustNo)&&(arrSerials[li_i][1]==al_ProdNo))
			lo_list.add(f_GetElement(arrSerials[li_i][2],arrSerials[li_i][2]));
}
// end serial numbers

// contracts
function ClearContracts()
{
	var lo_list = dwClient_dataForm.contract_description_0;
	while(lo_list&&lo_list.options.length>0)
		lo_list.remove(0);
	dwClient.SetItem(1,"warn_message","");
	dwClient.SetItem(1,"allowance_message","");
}
function GetContracts(al_CustNo,al_ProdNo)
{
	var lo_list,li_i,li_j,lb_product,lb_listed,lb_covered = false,ls_warn = "";
	ClearContracts();
	lo_list = dwClient_dataForm.contract_description_0;
	if(!lo_list)
		return;
	lo_list.add(f_GetElement("",hd_call.none));
	if((al_CustNo==null)||(al_CustNo==-1))
		return;
	lb_product = (al_ProdNo!=null)&&(al_ProdNo!=-1);
	for(li_i=0;li_i<arrContracts.length;li_i++)
	{
		if(arrContracts[li_i][0]!=al_CustNo)
			continue;
		lb_listed = !lb_product;
		for(li_j=0;lb_product&&!lb_listed&&li_j<arrContractTypes.length;li_j++)
			if((arrContractTypes[li_j][0]==arrContracts[li_i][3])&&(arrContractTypes[li_j][1]==al_ProdNo))
				lb_listed = true;
		if(!lb_listed)
			continue;
		if(lb_product)
			lb_covered = true;
		lo_list.add(f_GetElement(arrContracts[li_i][2],arrContracts[li_i][1]));
	}
	for(li_i=0;li_i<arrCustomersToWarn.length;li_i++)
	{
		if(arrCustomersToWarn[li_i][0]!=al_CustNo)
			continue;
		if(arrCustomersToWarn[li_i][2]==0)
			ls_warn = "This customer has no contract.";
		else if(arrCustomersToWarn[li_i][1]==0)
			ls_warn = "This customer is currently out of contract.";
		else if(lb_product&&!lb_covered)
			ls_warn = "This customer has no contract for this product.";
		dwClient.SetItem(1,"warn_message",ls_warn);
		break;
	}
}
function CheckAllowance(al_CustomerContractNo)
{
	var ls_format = dwClient.GetItem(1,"system_durationformat"),ls_text = "",li_i,la_c,ll_left;
	if((al_CustomerContractNo!=null)&&(al_CustomerContractNo!=-1))
	{
		for(li_i=0;li_i<arrContracts.length;li_i++)
		{
			la_c = arrContracts[li_i];
			if(la_c[2]!=al_CustomerContractNo)
				continue;
			if(la_c[4]==1)
			{
				if(la_c[5]=="C")
				{
					ll_left = la_c[6]-la_c[7];
					if(ll_left==1)
						ls_text = "There is 1 call remaining under this contract";
					else if(ll_left>1)
						ls_text = "There are "+ll_left+" calls remaining under this contract";
					else
						ls_text = "The allowance for this contract has already been reached";
				}
				else if((la_c[5]=="U")&&(ls_format=="Standard"))
				{
					ll_left = la_c[6]-la_c[8];
					if(ll_left==1)
						ls_text = "There is 1 unit remaining under this contract";
					else if(ll_left>1)
						ls_text = "There are "+ll_left+" units remaining under this contract";
					else
						ls_text = "The allowance for this contract has already been reached";
				}
				else if((la_c[5]=="H")&&(ls_format=="hh:mm:ss"))
				{
					ll_left = la_c[6]*3600-la_c[8];
					if(ll_left>=60)
						ls_text = "There is "+f_Convert_From_Seconds(ll_left)+" remaining under this contract";
					else
						ls_text = "The allowance for this contract has already been reached";
				}
			}
			break;
		}
	}
	dwClient.SetItem(1,"allowance_message",ls_text);
}
function f_Convert_From_Seconds(al_seconds)
{
	var li_hours = Math.floor(al_seconds/3600);
	var li_minutes = Math.floor((al_seconds-li_hours*3600)/60);
	var ls_text = "";
	if(li_hours>0)
		ls_text = (li_hours==1) ? "1 hour" : li_hours+" hours";
	if(li_minutes>0)
	{
		if(ls_text!="")
			ls_text += " and ";
		ls_text += (li_minutes==1) ? "1 minute" : li_minutes+" minutes";
	}
	return ls_text;
}
// end contracts

// dwClient_OnSubmit: turns hours, minutes and seconds into seconds, then
// refuses a missing customer or mandatory field (a text of blanks is
// none), a negative duration (the standard format) and a date against the
// rules; an accepted submit stops the stopwatch. A Date Logged left as
// stored was checked when it was typed: only a typed one (the one posted)
// is held to the logged-date rules, and a stored date still to come (a
// clock put back) holds no closing back.
function dwClient_OnSubmit()
{
	var li_i,lo_check,ls_data,lo_date,lo_today,lo_now,ld_today,ld_now,la_at;
	var ld_logged=null,ld_logged_time=null,ld_closed,ld_closed_time,ld_first,ld_first_time,ld_last=null,ld_last_time;
	var lo_dates = hd_call.texts.dates;
	// The client runtime counts every browser's year from 1900.
	function f_day(ai_year,ai_month,ai_day,ai_hour,ai_min)
	{
		var ld_day = new Date(2000,0,1,ai_hour||0,ai_min||0,0,0);
		ld_day.setFullYear(ai_year,ai_month,ai_day);
		return ld_day;
	}
	// Whether a day and its time lie after now, as the rules compare them.
	function f_after_now(ad_day,ad_time)
	{
		return (ad_day>ld_today)||((ad_day.getTime()==ld_today.getTime())&&(ad_time>ld_now));
	}
	function f_refuse(as_message,as_element)
	{
		alert(as_message);
		try { dwClient_dataForm[as_element].focus(); } catch(e) {}
		return 1;
	}
	// A check of the data block: a mandatory level (1 when the call is
	// closed, 2 always; 0 and a text of blanks count as empty, as on the
	// server) or the negative-duration test.
	function f_fails(ao_check,av_data)
	{
		if(ao_check.negative)
			return (av_data!=null)&&(av_data!=="")&&(Number(av_data)<0);
		if((av_data!=null)&&(av_data!="")&&!((typeof av_data=="string")&&/^[ \t\n\r\v\f]*$/.test(av_data)))
			return false;
		if(ao_check.level==2)
			return true;
		return (ao_check.level==1)&&(dwClient.GetItem(1,"call_closed")==1);
	}

	// durations from hours, minutes and seconds: unless the row's format is
	// the standard one (any letter case), and only from parts the page drew,
	// so a duration typed into a form without them is never rewritten (a
	// format the page did not send reads as null: the drawn inputs decide)
	if(String(dwClient.GetItem(1,"system_durationformat")).toLowerCase()!="standard")
	{
		if(hd_duration_drawn("cc_hours")||hd_duration_drawn("cc_mins")||hd_duration_drawn("cc_secs"))
			dwClient.SetItem(1,"call_duration",CalcDuration(dwClient.GetItem(1,"cc_hours"),dwClient.GetItem(1,"cc_mins"),dwClient.GetItem(1,"cc_secs")));
		if(hd_duration_drawn("cc_total_hours")||hd_duration_drawn("cc_total_mins")||hd_duration_drawn("cc_total_secs"))
			dwClient.SetItem(1,"total_duration",CalcDuration(dwClient.GetItem(1,"cc_total_hours"),dwClient.GetItem(1,"cc_total_mins"),dwClient.GetItem(1,"cc_total_secs")));
	}
	for(li_i=0;li_i<hd_call.checks.length;li_i++)
	{
		lo_check = hd_call.checks[li_i];
		ls_data = dwClient.GetItem(1,lo_check.column);
		if(f_fails(lo_check,ls_data))
			return f_refuse(lo_check.message,lo_check.element);
	}

	lo_today = DW_Today();
	lo_now = DW_Now();
	ld_today = f_day(lo_today.year+1900,lo_today.month,lo_today.day);
	ld_now = f_day(lo_today.year+1900,lo_today.month,lo_today.day,lo_now.hour,lo_now.min);
	lo_date = dwClient.GetItem(1,"date_logged");
	if(lo_date!=null)
	{
		ld_logged = f_day(lo_date.year+1900,lo_date.month,lo_date.day);
		ld_logged_time = f_day(lo_date.year+1900,lo_date.month,lo_date.day,lo_date.hour,lo_date.min);
		if(dwClient.GetItemStatus(1,"date_logged")==1)
		{
			if(ld_logged>ld_today)
				return f_refuse(lo_dates.message01,"date_logged_0");
			if((ld_logged.getTime()==ld_today.getTime())&&(ld_logged_time>ld_now))
				return f_refuse(lo_dates.message02,"date_logged_0");
			la_at = hd_call.first_additional_call;
			if(la_at!=null)
			{
				ld_first = f_day(la_at[0],la_at[1],la_at[2]);
				ld_first_time = f_day(la_at[0],la_at[1],la_at[2],la_at[3],la_at[4]);
				if(ld_logged>ld_first)
					return f_refuse(lo_dates.message03,"date_logged_0");
				if((ld_logged.getTime()==ld_first.getTime())&&!(ld_first_time>ld_logged_time))
					return f_refuse(lo_dates.message04,"date_logged_0");
			}
		}
		else if(f_after_now(ld_logged,ld_logged_time))
			ld_logged = null;
	}
	if(dwClient.GetItem(1,"call_closed")==1)
	{
		if(Number(dwClient.GetItem(1,"total_duration"))<Number(dwClient.GetItem(1,"call_duration")))
			return f_refuse(lo_dates.message11,"total_duration_0");
		lo_date = dwClient.GetItem(1,"date_closed");
		if(lo_date!=null)
		{
			ld_closed = f_day(lo_date.year+1900,lo_date.month,lo_date.day);
			ld_closed_time = f_day(lo_date.year+1900,lo_date.month,lo_date.day,lo_date.hour,lo_date.min);
			if(ld_closed>ld_today)
				return f_refuse(lo_dates.message05,"date_closed_0");
			if((ld_closed.getTime()==ld_today.getTime())&&(ld_closed_time>ld_now))
				return f_refuse(lo_dates.message06,"date_closed_0");
			if((ld_logged!=null)&&(ld_closed<ld_logged))
				return f_refuse(lo_dates.message07,"date_closed_0");
			if((ld_logged!=null)&&(ld_closed.getTime()==ld_logged.getTime())&&(ld_closed_time<ld_logged_time))
				return f_refuse(lo_dates.message08,"date_closed_0");
			la_at = hd_call.last_additional_call;
			if(la_at!=null)
			{
				ld_last = f_day(la_at[0],la_at[1],la_at[2]);
				ld_last_time = f_day(la_at[0],la_at[1],la_at[2],la_at[3],la_at[4]);
			}
			if((ld_last!=null)&&!f_after_now(ld_last,ld_last_time))
			{
				if(ld_closed<ld_last)
					return f_refuse(lo_dates.message09,"date_closed_0");
				if((ld_closed.getTime()==ld_last.getTime())&&!(ld_last_time<ld_closed_time))
					return f_refuse(lo_dates.message10,"date_closed_0");
			}
		}
	}
	ii_stop = 1;
	return 0;
}
// end dwClient_OnSubmit

// A technician's new call is timed from the page's opening; a refused
// save's form (new_call false) keeps the watch stopped at what was posted.
if(hd_call.new_call)
	Stopwatch();
