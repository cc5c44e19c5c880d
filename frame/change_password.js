// The change-password page's browser check, run by the client object
// "dwClient" before it posts "Update", and its Submit button. The texts come from the data block
// "change_password_data" (nv_change_password::of_getjavascript):
//   enter_old, enter_new, enter_confirm  an empty box, in the boxes' order
//   differ                               the two new passwords differ
var hd_changepass = JSON.parse(document.getElementById("change_password_data").textContent);

// dwClient_OnSubmit: an empty box is announced and focused; new passwords
// that differ are both emptied. 1 stops the post, 0 lets it go.
function dwClient_OnSubmit()
{
	var la_boxes = [["old_password", hd_changepass.enter_old], ["new_password", hd_changepass.enter_new],
		["confirm_password", hd_changepass.enter_confirm]];
	var li_i, ls_data;
	for(li_i = 0; li_i < la_boxes.length; li_i++)
	{
		ls_data = dwClient.GetItem(1, la_boxes[li_i][0]);
		if((ls_data==null)||(ls_data===""))
		{
			alert(la_boxes[li_i][1]);
			dwClient.SetColumn(la_boxes[li_i][0]);
			return 1;
		}
	}
	if(dwClient.GetItem(1, "new_password")===dwClient.GetItem(1, "confirm_password"))
		return 0;
	dwClient.SetColumn("new_password");
	dwClient.SetItem(1, "new_password", "");
	dwClient.SetItem(1, "confirm_password", "");
	alert(hd_changepass.differ);
	return 1;
}
// end dwClient_OnSubmit

// The Submit button (INPUT1, after this script in the page) posts the form
// through the client object, which runs dwClient_OnSubmit first.
document.addEventListener("DOMContentLoaded", function()
{
	var lo_submit = document.getElementById("INPUT1");
	if(lo_submit)
		lo_submit.addEventListener("click", function() { dwClient.Update(); });
});
