# The program's version in one place: the project version above, and the checkout's description
# (git describe) refreshed at every build. Targets that show the version link corvanta_version and
# include "corvanta_version.h".
set(CORVANTA_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/corvanta_version.h)
add_custom_target(corvanta_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${CORVANTA_VERSION_HEADER}
          -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/WriteVersion.cmake
  BYPRODUCTS ${CORVANTA_VERSION_HEADER}
  COMMENT "Checking the version"
  VERBATIM)
add_library(corvanta_version INTERFACE)
target_include_directories(corvanta_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(corvanta_version corvanta_version_header)
