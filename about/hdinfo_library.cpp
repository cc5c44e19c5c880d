// The hdinfo component library: its name and its classes in type-library
// order. Every runtime instance is built around the application "hdcalls".
#include "platform/automation/library.h"

HD_DEFINE_LIBRARY({"hdinfo", "hdcalls", {"nv_about"}});
