# hd_cxx_literal(<file> <out-var>): sets <out-var> to a C++ string literal
# holding the bytes of <file>. Text goes in as a raw string, which the
# compiler reads almost for free; a file that a raw string cannot carry
# byte for byte (a carriage return, a NUL, the delimiter) goes in as escapes.
function(hd_cxx_literal file out)
  file(SIZE "${file}" size)
  file(READ "${file}" text)
  string(LENGTH "${text}" len)
  string(FIND "${text}" "\r" cr)
  string(FIND "${text}" ")hd_text\"" delim)
  if(len EQUAL size AND cr EQUAL -1 AND delim EQUAL -1)
    set(${out} "R\"hd_text(${text})hd_text\"" PARENT_SCOPE)
    return()
  endif()
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()
