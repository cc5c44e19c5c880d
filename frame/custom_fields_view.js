// The custom-field view page: a click on the form's "t_details" text goes
// to the record's main page. The read-only form has no such text, so a
// click never leaves the page.
var hd_custom_fields_view = JSON.parse(document.getElementById("custom_fields_view_data").textContent);

function dwClient_Clicked(alRow,asObjName)
{
	if(asObjName=="t_details")
		window.parent.document.location.href=hd_custom_fields_view.details;
}
