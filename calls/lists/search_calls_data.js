// The call search panel's script (embedded as "dwSearch"): its texts, the
// list page GO leads to and the field shown first come from the data block.
var hd_search = JSON.parse(document.getElementById("search_calls_data").textContent);

// An input of the panel's form by name ("date_from_0"); null when absent.
function hd_search_input(asName)
{
	var lo_form = document.forms["dwSearch_dataForm"];
	return lo_form ? lo_form.elements[asName] : null;
}
