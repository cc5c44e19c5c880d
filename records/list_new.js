// The record lists' "New" link (nv_list_customers, nv_list_products,
// nv_list_customer_products), for every user: the link's object opens the
// page for a new record. The data block "list_new_data" names the object
// and the page's address.
var hd_list_new = JSON.parse(document.getElementById("list_new_data").textContent);

// Opens links[asObjName] when the object has one (false: the click is
// handled). The contract members of_getclickedjavascript pass their own links.
function hd_list_open(asObjName,links)
{
	if(!Object.prototype.hasOwnProperty.call(links, asObjName))
		return;
	window.parent.document.location.href = links[asObjName];
	return false;
}

// dwClient_Clicked
function dwClient_Clicked(alRow,asObjName)
{
	var links = {};
	links[hd_list_new.object] = hd_list_new["new"];
	return hd_list_open(asObjName,links);
}
// end dwClient_Clicked
