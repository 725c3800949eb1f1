# kiln_library(NAME DIR [DEPS ...]): a static library of every source in DIR.
function(kiln_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kiln_tests([MAIN target] DEPS ...): one test program per *_test.cpp in the calling folder, each
# test case run by ctest in a process of its own. DEPS name the layer under test and its test
# support; MAIN is the program's main (kiln_test_main unless given: the platform's and the game's
# tests take kiln_test_main_platform, which installs the platform first). Files named
# *_threads_test.cpp carry the label "threads" and also run in the ThreadSanitizer tree.
function(kiln_tests)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN kiln_test_main)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(source ${tests})
    get_filename_component(stem ${source} NAME_WE)
    set(target test_${folder}_${stem})
    string(REGEX REPLACE "_test$" "" target ${target})
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${ARG_MAIN} GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE KILN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    set(label ${folder})
    if(stem MATCHES "_threads_test$")
      set(label threads)
      add_dependencies(kiln_threads_tests ${target})
    endif()
    kiln_discover_tests(${target} ${label})
  endforeach()
endfunction()

# kiln_discover_tests(TARGET LABEL): each test case of the program TARGET a ctest test of its own,
# labelled LABEL and run in the calling folder's build folder. The cases are listed by starting the
# program when ctest starts; on a loaded machine a sanitizer build can take many seconds just to
# start, and a listing that runs out of time stops the whole ctest run. So the listing gets as long
# as ctest gives any one test, which no start comes near. The tests have no time limit of their own
# either: ctest's --timeout is the one bound.
function(kiln_discover_tests target label)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 600
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${label})
endfunction()
