# SPDX-License-Identifier: MIT
# Run by CPack between installing into its staging folder and building the
# Debian package: compress the manual pages and add the compressed changelog,
# as Debian policy asks (gzip -9n: best compression, no name or time stamp),
# drop the sections of the programs that nothing reads, and add the lintian
# overrides.
cmake_minimum_required(VERSION 3.19)

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/share")
  message(FATAL_ERROR "deb_prepare: no staged install under ${root}")
endif()

file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb_prepare: gzip ${page} failed")
  endif()
endforeach()

set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(COPY "${CPACK_DORVEX_CHANGELOG}" DESTINATION "${doc}")
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "deb_prepare: gzip ${doc}/changelog failed")
endif()

# CPack's strip leaves the compiler's notes in.
file(GLOB programs "${root}/bin/*")
foreach(program ${programs})
  execute_process(COMMAND "${CPACK_DORVEX_STRIP}" --remove-section=.comment --remove-section=.note
                          "${program}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb_prepare: strip ${program} failed")
  endif()
endforeach()

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_DORVEX_LINTIAN_OVERRIDES}"
     "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
