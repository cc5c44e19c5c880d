// Component library "hdbench_pagebase": the benchmark's page, declared as
// the deliverables declare theirs.
#include "bench/pagebase_bench_page.h"
#include "engine/page_class.h"
#include "platform/automation/library.h"

HD_REGISTER_CLASS(page_class<b_pb_page>("b_pb_page")
                      .method("onetripex", &b_pb_page::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink",
                               "as_selflinkargs", "as_action", "as_context"})
                      .build());

HD_DEFINE_LIBRARY({"hdbench_pagebase", "hdcalls", {"b_pb_page"}});
