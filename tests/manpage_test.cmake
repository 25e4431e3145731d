# Render the manual page and fail on any warning groff gives.
# Run by ctest: cmake -DMANPAGE=docs/dorvex.1 -P manpage_test.cmake
cmake_minimum_required(VERSION 3.16)

find_program(GROFF groff)
if(NOT GROFF)
  message("SKIPPED: groff not found")
  return()
endif()
execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${MANPAGE}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff -man -ww on ${MANPAGE}: status ${rc}\n${out}${err}")
endif()

# SEE ALSO names every other program whose page lies beside this one.
file(READ "${MANPAGE}" page)
string(FIND "${page}" ".SH \"SEE ALSO\"" at)
if(at LESS 0)
  message(FATAL_ERROR "${MANPAGE}: no SEE ALSO section")
endif()
string(SUBSTRING "${page}" ${at} -1 see_also)
get_filename_component(dir "${MANPAGE}" DIRECTORY)
get_filename_component(self "${MANPAGE}" NAME_WE)
file(GLOB pages "${dir}/*.1")
foreach(other ${pages})
  get_filename_component(name "${other}" NAME_WE)
  string(FIND "${see_also}" ".BR ${name} (1)" named)
  if(NOT name STREQUAL self AND named LESS 0)
    message(FATAL_ERROR "${MANPAGE}: SEE ALSO does not name ${name}(1)")
  endif()
endforeach()
