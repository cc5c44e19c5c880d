// Script files the technician's call, further-call and activity pages
// share: the stopwatch (stopwatch.js) and the duration fields' value in
// seconds (duration.js). A page writes them before its own technician file.
#pragma once

#include <string_view>

namespace call_timing_script {

// The script files, compiled in (calls/CMakeLists.txt).
std::string_view stopwatch_js();
std::string_view duration_js();

}  // namespace call_timing_script
