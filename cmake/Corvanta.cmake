# Shared build helpers. Every folder below src/, sim/, tests/, fuzz/ and bench/ that has a
# CMakeLists.txt is picked up by corvanta_add_subdirectories, so a new subsystem needs no edit here.

set(CORVANTA_SRC_DIR ${CMAKE_SOURCE_DIR}/src)
# Reference recordings shared by the team; absent in outside clones, so tests skip without them.
get_filename_component(CORVANTA_TESTDATA_DIR ${CMAKE_SOURCE_DIR}/../shared/testdata ABSOLUTE)

set(CORVANTA_WARNINGS -Wall -Wextra -Wpedantic)

if(CORVANTA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CORVANTA_FUZZ)
  # Coverage instrumentation in every library, not only in the fuzz entry points, so that libFuzzer
  # sees its way through the readers it drives.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
if(CORVANTA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Applies the project's warning flags and include root to one of our own targets.
function(corvanta_target target)
  target_compile_options(${target} PRIVATE ${CORVANTA_WARNINGS})
  target_include_directories(${target} PUBLIC ${CORVANTA_SRC_DIR} ${CMAKE_SOURCE_DIR})
endfunction()

# corvanta_library(NAME SOURCES ... [DEPS ...]) -> static library corvanta_NAME
function(corvanta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(corvanta_${name} STATIC ${ARG_SOURCES})
  corvanta_target(corvanta_${name})
  if(ARG_DEPS)
    target_link_libraries(corvanta_${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# corvanta_gtest(NAME SOURCES ... [DEPS ...] [PREFIX text]) -> test executable NAME registered with
# ctest; PREFIX goes in front of every test name (so "ctest -R device" can pick a layer's tests).
function(corvanta_gtest name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  corvanta_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    CORVANTA_TESTDATA_DIR="${CORVANTA_TESTDATA_DIR}"
    CORVANTA_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    CORVANTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_PREFIX}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt, in name order.
function(corvanta_add_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# corvanta_fuzzer(NAME SOURCES ... [DEPS ...]): a libFuzzer target when CORVANTA_FUZZ is on (clang);
# otherwise the same entry point linked with a replay driver. Either way ctest replays the seed
# corpus in fuzz/corpus/NAME so what fuzzing once found stays fixed.
function(corvanta_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target fuzz_${name})
  if(CORVANTA_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  corvanta_target(${target})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  if(EXISTS ${corpus})
    if(CORVANTA_FUZZ)
      add_test(NAME fuzz_replay_${name} COMMAND ${target} -runs=0 ${corpus})
    else()
      add_test(NAME fuzz_replay_${name} COMMAND ${target} ${corpus})
    endif()
  endif()
endfunction()

# corvanta_merge_rule_texts(OUT_VAR RULES file TEXTS name COMMENT what): a rule source of each other
# language, made in this folder's build folder by merging LANG/<TEXTS> beside the current list file
# (the rules' translated texts) into the Russian RULES, under the name of RULES. The merge fails the
# build when a rule of RULES has no current translation. OUT_VAR is set to the languages found and
# OUT_VAR_<LANG> to each one's merged source; COMMENT names the source in the build log.
function(corvanta_merge_rule_texts out_var)
  cmake_parse_arguments(ARG "" "RULES;TEXTS;COMMENT" "" ${ARGN})
  get_filename_component(rules_name ${ARG_RULES} NAME)
  file(GLOB translations CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/${ARG_TEXTS})
  set(languages)
  foreach(texts ${translations})
    get_filename_component(folder ${texts} DIRECTORY)
    get_filename_component(language ${folder} NAME)
    set(merged ${CMAKE_CURRENT_BINARY_DIR}/${language}/${rules_name})
    add_custom_command(
      OUTPUT ${merged}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${language}
      COMMAND corvanta-cli lng merge ${ARG_RULES} ${texts} ${merged}
      DEPENDS corvanta-cli ${ARG_RULES} ${texts}
      COMMENT "Merging the ${language} texts into the ${ARG_COMMENT}"
      VERBATIM)
    list(APPEND languages ${language})
    set(${out_var}_${language} ${merged} PARENT_SCOPE)
  endforeach()
  set(${out_var} ${languages} PARENT_SCOPE)
endfunction()
