// The record lists' "New" link (nv_list_customers, nv_list_products,
// nv_list_customer_products), for every user: the link's object opens the
// page for a new record. The data
// block "list_new_data" names the object and the page's address.
var hd_list_new = JSON.parse(document.getElementById("list_new_data").textContent);

// dwClient_Clicked
function dwClient_Clicked(alRow,asObjName)
{
	if(asObjName==hd_list_new.object)
	{
		window.parent.document.location.href = hd_list_new["new"];
		return false;
	}
}
// end dwClient_Clicked
