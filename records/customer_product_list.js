// The customer-product list's own script (nv_list_customer_products):
// "Add Product" opens the page of a new holding for the customer, and the
// paging buttons page the client object. The data block
// "customer_product_list_data" holds the new holding's address.
var hd_customer_product_list = JSON.parse(document.getElementById("customer_product_list_data").textContent);

// dwClient_Clicked
function dwClient_Clicked(alRow,asObjName)
{
	if(asObjName=="t_newproduct")
	{
		window.parent.document.location.href = hd_customer_product_list["new"];
		return false;
	}
}
// end dwClient_Clicked

// dwClient_ButtonClicked
function dwClient_ButtonClicked(alRow,asObjName)
{
	if(asObjName=="cb_next")
		dwClient.ScrollNextPage();
	else if(asObjName=="cb_previous")
		dwClient.ScrollPriorPage();
}
// end dwClient_ButtonClicked
