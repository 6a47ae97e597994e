# cmake -DCHANGELOG=debian/changelog -DVERSION=x.y -P changelog_version.cmake
# Fails unless the newest entry's upstream version (no epoch, no Debian
# revision) is VERSION.
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([0-9]+:)?([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: first line is no changelog entry: '${first}'")
endif()
set(full "${CMAKE_MATCH_2}")
string(REGEX REPLACE "-[^-]*$" "" upstream "${full}")
if(NOT upstream STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} names version ${upstream} (${full}); CMakeLists.txt's project() says ${VERSION}")
endif()
message(STATUS "debian/changelog: ${full} is upstream version ${VERSION}")
