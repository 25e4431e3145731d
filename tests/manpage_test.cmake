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
