/* The C interface every component library exports: class factories by
 * programmatic name or CLSID, member lookup by name, invoke by DISPID with
 * tagged values, reference counting and registration. Plain C so that any
 * host (the web host, the command-line client, tests) can load a library
 * with dlopen and call it without sharing C++ types with it.
 *
 * Conventions: every function returns a status (0 success, negative failure
 * codes below, HD_S_FALSE where stated); nothing throws. Texts are UTF-8.
 * See docs/automation.md. */
#ifndef HD_AUTOMATION_ABI_H
#define HD_AUTOMATION_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes ---------------------------------------------------- */

#define HD_S_OK 0
#define HD_S_FALSE 1

/* Creation. */
#define HD_E_TYPEINFO (-8201)          /* class or its description unavailable */
#define HD_E_THREAD_LOOKUP (-8204)     /* looking up the thread's instance */
#define HD_E_THREAD_RECORD (-8205)     /* recording a new instance */
#define HD_E_THREAD_COUNT (-8206)      /* counting on the existing instance */
#define HD_E_NEW_INSTANCE (-8304)      /* creating a runtime instance */
#define HD_E_CREATE_OBJECT (-8305)     /* creating the object by class name */
/* Calls and properties. */
#define HD_E_NO_MEMORY (-8301)
#define HD_E_NO_OBJECT (-8302)         /* the component holds no object */
#define HD_E_PROP_NAME (-8306)
#define HD_E_PROP_VALUE (-8307)
#define HD_E_METHOD_NAME (-8308)
#define HD_E_ARG_VALUE (-8310)
#define HD_E_NO_INSTANCE (-8312)       /* runtime instance unreachable */
#define HD_E_PROP_ASSIGN (-8313)       /* unknown or read-only property */
#define HD_E_PROP_FIND (-8314)         /* unknown property */
#define HD_E_PROP_READ (-8315)
#define HD_E_PROP_SET (-8316)          /* value does not fit the property */
#define HD_E_ARG_MODE (-8318)
#define HD_E_CALL (-8319)              /* no such member/arguments, or the call failed */
#define HD_E_RESULT (-8320)
#define HD_E_ARG_SET (-8321)
#define HD_E_BYREF_READ (-8322)
#define HD_E_PROP_TEXT_IN (-8401)      /* property write: invalid UTF-8 */
#define HD_E_PROP_TEXT_OUT (-8402)     /* property read: invalid UTF-8 */
#define HD_E_ARG_CONVERT (-8403)       /* an in-argument does not convert; null text */
#define HD_E_BYREF_CONVERT (-8404)
#define HD_E_RESULT_TEXT (-8405)       /* text result is not valid UTF-8 */
/* The operating-system statuses of the same boundary (as 32-bit values). */
#define HD_E_OUTOFMEMORY ((int32_t)0x8007000E)
#define HD_CLASS_E_NOAGGREGATION ((int32_t)0x80040110)
#define HD_CLASS_E_CLASSNOTAVAILABLE ((int32_t)0x80040111)
#define HD_E_NOINTERFACE ((int32_t)0x80004002)
#define HD_DISP_E_BADINDEX ((int32_t)0x8002000B)
#define HD_DISP_E_UNKNOWNNAME ((int32_t)0x80020006)
#define HD_E_FAIL ((int32_t)0x80004005)
#define HD_E_INVALIDARG ((int32_t)0x80070057)

/* ---- values ------------------------------------------------------------ */

enum hd_vartype {
    HD_VT_EMPTY = 0,     /* no value (a missing argument) */
    HD_VT_NULL = 1,      /* null; for a text parameter: the null text */
    HD_VT_STR = 2,       /* u.str.ptr (malloc'd, NUL-terminated) and u.str.len; ptr NULL = null text */
    HD_VT_I2 = 3,
    HD_VT_I4 = 4,
    HD_VT_UI4 = 5,
    HD_VT_R8 = 6,
    HD_VT_BOOL = 7,      /* u.b: 0 or 1 */
    HD_VT_DATE = 8,      /* u.date: date and time of day */
    HD_VT_DISPATCH = 9,  /* u.disp: a counted reference to a component (vt NULL: none) */
    HD_VT_STRARRAY = 10  /* u.arr.items (malloc'd array of malloc'd texts), u.arr.count */
};

typedef uint64_t hd_object; /* a component handle; 0 is none */

typedef struct hd_date {
    int32_t year;
    int32_t month, day, hour, minute, second, microsecond;
} hd_date;

struct hd_variant;

/* The functions of the library that issued a dispatch value, so that any
 * holder can call or release it without knowing the library. */
typedef struct hd_dispatch_vtable {
    int32_t (*add_ref)(hd_object obj);
    int32_t (*release)(hd_object obj);
    int32_t (*get_ids_of_names)(hd_object obj, const char* name, int32_t* dispid);
    int32_t (*invoke)(hd_object obj, int32_t dispid, uint16_t flags, struct hd_variant* args,
                      uint32_t nargs, struct hd_variant* result);
} hd_dispatch_vtable;

typedef struct hd_variant {
    uint16_t type; /* enum hd_vartype */
    uint16_t reserved;
    union {
        struct { char* ptr; uint32_t len; } str;
        int16_t i2;
        int32_t i4;
        uint32_t ui4;
        double r8;
        uint8_t b;
        hd_date date;
        struct { const hd_dispatch_vtable* vt; hd_object obj; } disp;
        struct { char** items; uint32_t count; } arr;
    } u;
} hd_variant;

/* ---- type descriptions -------------------------------------------------- */

enum hd_member_kind { HD_MEMBER_PROPERTY = 1, HD_MEMBER_METHOD = 2 };

/* Declared types of parameters, results and properties. */
enum hd_type {
    HD_T_VOID = 0, HD_T_ANY = 1, HD_T_STRING = 2, HD_T_INT16 = 3, HD_T_INT32 = 4,
    HD_T_UINT32 = 5, HD_T_DOUBLE = 6, HD_T_BOOL = 7, HD_T_DATE = 8, HD_T_DATETIME = 9,
    HD_T_TIME = 10, HD_T_DISPATCH = 11, HD_T_STRARRAY = 12
};

typedef struct hd_param_info {
    const char* name;
    uint16_t type;  /* enum hd_type */
    uint8_t byref;  /* in-out: the new value replaces the argument after the call */
} hd_param_info;

typedef struct hd_member_info {
    int32_t dispid;
    const char* name;
    uint16_t kind;     /* enum hd_member_kind */
    uint16_t type;     /* property type or result type */
    uint8_t readable;  /* properties: get accessor */
    uint8_t writable;  /* properties: put accessor (listed before get) */
    uint32_t nparams;
    const hd_param_info* params;
} hd_member_info;

typedef struct hd_type_info {
    const char* class_name;
    const char* progid;            /* "Pelto." + class */
    const char* versioned_progid;  /* "Pelto." + class + ".1.0" */
    const char* coclass;           /* "CoClass_" + class */
    const char* interface_name;    /* "I" + class */
    const char* clsid;             /* "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" */
    const char* iid;
    uint32_t nmembers;
    const hd_member_info* members; /* in DISPID order, DISPIDs 1..nmembers */
} hd_type_info;

typedef struct hd_library_info {
    const char* name;         /* file name without extension, e.g. "hdcalls" */
    const char* app_name;     /* the application name of every runtime instance */
    const char* libid;
    const char* appid;
    const char* help_string;  /* "Calvora Pelliton - " + name + ".dll" */
    uint32_t nclasses;
    const hd_type_info* const* classes; /* creatable classes, type-library order */
} hd_library_info;

typedef struct hd_factory hd_factory; /* one per class, valid while the library is loaded */

/* Invoke flags (combinable, as script callers send them). */
#define HD_INVOKE_METHOD 1
#define HD_INVOKE_PROPGET 2
#define HD_INVOKE_PROPPUT 4

/* Object-control operations. */
#define HD_CONTROL_ACTIVATE 1
#define HD_CONTROL_DEACTIVATE 2
#define HD_CONTROL_CAN_BE_POOLED 3

/* ---- exported functions (each library) --------------------------------- */

/* Start-up check of the library's class table: 0 and *error NULL when sound,
 * HD_E_TYPEINFO and a description of every fault otherwise. */
int32_t hd_library_check(const char** error);
/* The library's names, identifiers and class list. */
int32_t hd_library(const hd_library_info** out);

/* The factory of a class, by programmatic name (either form, any case),
 * class name or CLSID text; HD_CLASS_E_CLASSNOTAVAILABLE when not held. */
int32_t hd_class_object(const char* name, const hd_factory** out);
/* Creates a component (one reference). outer must be NULL (aggregation is
 * refused with HD_CLASS_E_NOAGGREGATION). */
int32_t hd_create_instance(const hd_factory* factory, const void* outer, hd_object* out);
/* Counts locks that keep the library loaded. */
int32_t hd_lock_server(const hd_factory* factory, int32_t lock);
/* HD_S_OK when no component and no lock exists, else HD_S_FALSE. */
int32_t hd_can_unload_now(void);

/* Reference counting: the new count, or a negative failure code. */
int32_t hd_add_ref(hd_object obj);
int32_t hd_release(hd_object obj);
/* IUnknown, IDispatch and the class interface (by IID text or name) answer
 * with obj (one more reference in *out); anything else HD_E_NOINTERFACE. */
int32_t hd_query_interface(hd_object obj, const char* iid, hd_object* out);

/* Type description of a component: index 0 only (HD_DISP_E_BADINDEX). */
int32_t hd_get_type_info(hd_object obj, uint32_t index, const hd_type_info** out);
/* The type description of a factory's class. */
int32_t hd_factory_type_info(const hd_factory* factory, const hd_type_info** out);
/* DISPID of a member name (any case); HD_DISP_E_UNKNOWNNAME when none. */
int32_t hd_get_ids_of_names(hd_object obj, const char* name, int32_t* dispid);
/* Calls a member. args are in DECLARED order (not reversed) and in/out: the
 * new value of each by-reference parameter replaces its argument after the
 * call. result receives the value only on success (may be NULL). */
int32_t hd_invoke(hd_object obj, int32_t dispid, uint16_t flags, hd_variant* args,
                  uint32_t nargs, hd_variant* result);
/* Activate / Deactivate / CanBePooled (*answer 0 or 1; may be NULL). */
int32_t hd_object_control(hd_object obj, int32_t operation, int32_t* answer);

/* Writes (or removes) the library's entries in the registration file
 * (NULL: the default location, see docs/automation.md); libpath is the full
 * path of the library file. 0, or HD_E_FAIL when the file cannot be written. */
int32_t hd_register_server(const char* regfile, const char* libpath);
int32_t hd_unregister_server(const char* regfile, const char* libpath);

/* Frees what a value holds (texts, arrays, a dispatch reference) and leaves
 * it HD_VT_EMPTY. Every library exports it; any copy frees any value. */
void hd_variant_clear(hd_variant* v);

#ifdef __cplusplus
}
#endif

#endif
