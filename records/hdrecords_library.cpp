// The hdrecords component library: its name and its classes in type-library
// order. Every runtime instance is built around the application "hdcalls".
#include "platform/automation/library.h"

HD_DEFINE_LIBRARY({"hdrecords",
                   "hdcalls",
                   {"nv_mnt_customers", "nv_list_customers", "nv_mnt_customer_contacts", "nv_list_customer_contacts",
                     "nv_mnt_customer_notes", "nv_mnt_products", "nv_list_products", "nv_mnt_product_notes",
                     "nv_mnt_customer_products", "nv_list_customer_products"}});
