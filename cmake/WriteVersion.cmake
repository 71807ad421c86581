# Writes the version header at every build: cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=4.12 -P this.
# configure_file leaves the header untouched while nothing changed, so a build recompiles only when
# the version or the checkout's description did.
set(CORVANTA_VERSION ${VERSION})
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ ${VERSION})
set(CORVANTA_VERSION_MAJOR ${CMAKE_MATCH_1})
set(CORVANTA_VERSION_MINOR ${CMAKE_MATCH_2})
set(CORVANTA_GIT_DESCRIPTION "")
# Only the tree's own checkout: a source tarball unpacked inside another repository is not described.
if(EXISTS ${SOURCE_DIR}/.git)
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --tags --always --dirty
      OUTPUT_VARIABLE CORVANTA_GIT_DESCRIPTION OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0)
      set(CORVANTA_GIT_DESCRIPTION "")
    endif()
    # The description goes into a C string: keep only characters git puts in tags and hashes.
    string(REGEX REPLACE "[^A-Za-z0-9._+-]" "" CORVANTA_GIT_DESCRIPTION "${CORVANTA_GIT_DESCRIPTION}")
  endif()
endif()
set(CORVANTA_VERSION_STRING ${VERSION})
if(CORVANTA_GIT_DESCRIPTION)
  set(CORVANTA_VERSION_STRING "${VERSION} (${CORVANTA_GIT_DESCRIPTION})")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvanta_version.h.in ${OUTPUT} @ONLY)
