# Install the build into a scratch prefix, as `cmake --install` and
# `make install PREFIX=...` do, and run the installed program on an installed
# example. Run by ctest: cmake -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=... -P
cmake_minimum_required(VERSION 3.16)

foreach(var BUILD_DIR PREFIX SOURCE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
set(ENV{DESTDIR} "") # a DESTDIR in the caller's environment would move the files

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}${err}")
endif()

# Each program with its manual page; a companion where it was built.
set(installed bin/dorvex share/man/man1/dorvex.1)
foreach(name check convert stats decide test watch)
  if(EXISTS "${BUILD_DIR}/dorvex-${name}")
    list(APPEND installed bin/dorvex-${name} share/man/man1/dorvex-${name}.1)
  endif()
endforeach()
foreach(file ${installed})
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Every example file and the batch recipes, and nothing else.
set(examples "${PREFIX}/share/dorvex/examples")
file(GLOB wanted RELATIVE "${SOURCE_DIR}/examples" "${SOURCE_DIR}/examples/*.tm"
     "${SOURCE_DIR}/examples/*.tape" "${SOURCE_DIR}/examples/*.expected"
     "${SOURCE_DIR}/examples/*.uses" "${SOURCE_DIR}/examples/*.cases")
list(APPEND wanted batch batch/batch.slurm batch/champions.txt batch/machines_2x2.sh
     batch/decide.slurm batch/decide_sum.sh)
file(GLOB_RECURSE got LIST_DIRECTORIES true RELATIVE "${examples}" "${examples}/*")
list(SORT wanted)
list(SORT got)
if(NOT wanted STREQUAL got)
  message(FATAL_ERROR "installed examples: ${got}\nexpected: ${wanted}")
endif()

# The installed program on an installed example; no keys, so both questions
# are answered no.
set(copy "${PREFIX}/copy.tape")
execute_process(COMMAND "${PREFIX}/bin/dorvex" "${examples}/busy_beaver_3.tape"
                        "${examples}/busy_beaver_3.tm" "${copy}"
                INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(tail "\nThe machine has terminated.\nIt has reached a final state !\n\n"
         "Show tape content after termination ? (y/n) :\n\n"
         "Save tape content after termination into separate file...OK\n\n"
         "OK - terminating program !\n")
string(CONCAT tail ${tail})
string(LENGTH "${out}" out_len)
string(LENGTH "${tail}" tail_len)
if(out_len LESS tail_len)
  set(out_tail "${out}")
else()
  math(EXPR start "${out_len} - ${tail_len}")
  string(SUBSTRING "${out}" ${start} -1 out_tail)
endif()
if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out_tail STREQUAL tail)
  message(FATAL_ERROR "installed dorvex: status ${rc}\n--- stdout\n${out}--- stderr\n${err}")
endif()
file(READ "${copy}" got_copy)
file(READ "${examples}/busy_beaver_3.expected" want_copy)
if(NOT got_copy STREQUAL want_copy)
  message(FATAL_ERROR "tape copy '${got_copy}', expected '${want_copy}'")
endif()

# An installed tape that runs another example's machine finds that machine
# by the installed NAME.uses, as make run does.
file(STRINGS "${examples}/palindrome_reject.uses" uses LIMIT_COUNT 1)
execute_process(COMMAND "${PREFIX}/bin/dorvex" "${examples}/palindrome_reject.tape"
                        "${examples}/${uses}.tm" "${copy}"
                INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ "${copy}" got_copy)
file(READ "${examples}/palindrome_reject.expected" want_copy)
if(NOT rc EQUAL 0 OR NOT got_copy STREQUAL want_copy)
  message(FATAL_ERROR "installed palindrome_reject: status ${rc}, copy '${got_copy}', "
                      "expected '${want_copy}'\n--- stderr\n${err}")
endif()

# dorvex-convert on an installed example: its text form.
execute_process(COMMAND "${PREFIX}/bin/dorvex-convert" "${examples}/busy_beaver_3.tm"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "1RB1RZ_1LB0RC_1LC1LA\n")
  message(FATAL_ERROR "installed dorvex-convert: status ${rc}\n--- stdout\n${out}--- stderr\n${err}")
endif()

# The installed list generator runs (it is installed executable).
execute_process(COMMAND "${examples}/batch/machines_2x2.sh" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
string(LENGTH "${out}" out_len)
if(NOT rc EQUAL 0 OR NOT out_len EQUAL 290304) # 20,736 lines of 14 bytes
  message(FATAL_ERROR "installed machines_2x2.sh: status ${rc}, ${out_len} bytes")
endif()

# dorvex-stats, where it was built, run.
if(EXISTS "${BUILD_DIR}/dorvex-stats")
  execute_process(COMMAND "${PREFIX}/bin/dorvex-stats" "${examples}/busy_beaver_3.tape"
                          "${examples}/busy_beaver_3.tm" --json
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "^{\"ending\": \"final\", \"steps\": 21, ")
    message(FATAL_ERROR "installed dorvex-stats: status ${rc}\n--- stdout\n${out}--- stderr\n${err}")
  endif()
endif()

# dorvex-decide, where it was built, run on an installed example.
if(EXISTS "${BUILD_DIR}/dorvex-decide")
  execute_process(COMMAND "${PREFIX}/bin/dorvex-decide" "${examples}/busy_beaver_3.tm"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "{\"machine\": \"1RB1RZ_1LB0RC_1LC1LA\", \"verdict\": \"halts\", \"steps\": 21, \"sigma\": 5, \"found\": 21}\n")
    message(FATAL_ERROR "installed dorvex-decide: status ${rc}\n--- stdout\n${out}--- stderr\n${err}")
  endif()
endif()

# dorvex-test, where it was built: the installed tables pass on the
# installed machines beside them.
if(EXISTS "${BUILD_DIR}/dorvex-test")
  foreach(name palindrome binary_increment)
    execute_process(COMMAND "${PREFIX}/bin/dorvex-test" "${examples}/${name}.cases"
                            "${examples}/${name}.tm"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES ": all [0-9]+ cases passed\n$")
      message(FATAL_ERROR "installed dorvex-test on ${name}: status ${rc}\n--- stdout\n${out}--- stderr\n${err}")
    endif()
  endforeach()
endif()

# dorvex-watch, where it was built, wants a terminal: without one it says so
# with status 2.
if(EXISTS "${BUILD_DIR}/dorvex-watch")
  execute_process(COMMAND "${PREFIX}/bin/dorvex-watch" "${examples}/busy_beaver_3.tape"
                          "${examples}/busy_beaver_3.tm"
                  INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "must be a terminal")
    message(FATAL_ERROR "installed dorvex-watch: status ${rc}\n--- stdout\n${out}--- stderr\n${err}")
  endif()
endif()

file(REMOVE_RECURSE "${PREFIX}")
