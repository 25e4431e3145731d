# The manual pages and the package's changelog carry the project's version.
# Run by ctest: cmake -DSOURCE_DIR=... -DVERSION=1.13 -P version_test.cmake
cmake_minimum_required(VERSION 3.16)

file(GLOB pages "${SOURCE_DIR}/docs/*.1")
foreach(page ${pages})
  file(STRINGS "${page}" th REGEX "^\\.TH " LIMIT_COUNT 1)
  if(NOT th MATCHES "\"dorvex ${VERSION}\"")
    message(FATAL_ERROR "${page}: the .TH line does not name dorvex ${VERSION}: ${th}")
  endif()
endforeach()
file(STRINGS "${SOURCE_DIR}/packaging/changelog" first LIMIT_COUNT 1)
if(NOT first MATCHES "^dorvex \\(${VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the first entry is not version ${VERSION}: ${first}")
endif()
