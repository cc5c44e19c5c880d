// The customer list's own script (nv_list_customers), for every user: "New"
// opens the new-customer page. The data block "customer_list_data" holds
// the page's address.
var hd_customer_list = JSON.parse(document.getElementById("customer_list_data").textContent);

// dwClient_Clicked
function dwClient_Clicked(alRow,asObjName)
{
	if(asObjName=="t_newcustomer")
	{
		window.parent.document.location.href = hd_customer_list["new"];
		return false;
	}
}
// end dwClient_Clicked
