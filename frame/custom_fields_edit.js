// The custom-field edit page: a number or date field that does not take
// what was typed says so with the field's label and is reset (numbers to 0,
// dates to today). The page's data block names the fields.
var hd_custom_fields = JSON.parse(document.getElementById("custom_fields_data").textContent);

function dwClient_ItemError(alRow,asColumn,asData)
{
	var fields = hd_custom_fields.fields;
	if(!Object.prototype.hasOwnProperty.call(fields, asColumn))
		return 0;
	alert(fields[asColumn].message);
	dwClient.SetItem(alRow,asColumn,fields[asColumn].reset);
	return 1;
}
