// Test component library "hdtest_customfields": the custom-field edit page
// without uo_custom_fields_serviceclass, so that registering it fails.
#include "platform/automation/library.h"

HD_DEFINE_LIBRARY({"hdtest_customfields", "hdcalls", {"nv_mnt_custom_fields"}});
