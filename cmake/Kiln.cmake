# kiln_library(NAME DIR [DEPS ...]): a static library of every source in DIR.
function(kiln_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kiln_tests(DEPS ...): one test program per *_test.cpp in the calling folder, each test case run by
# ctest in a process of its own. Files named *_threads_test.cpp carry the label "threads" and also run
# in the ThreadSanitizer tree. The sanitizer options come from tests/support/main.cpp.
function(kiln_tests)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(source ${tests})
    get_filename_component(stem ${source} NAME_WE)
    set(target test_${folder}_${stem})
    string(REGEX REPLACE "_test$" "" target ${target})
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} kiln_test_support GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE KILN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    set(label ${folder})
    if(stem MATCHES "_threads_test$")
      set(label threads)
      add_dependencies(kiln_threads_tests ${target})
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${label} TIMEOUT 300)
  endforeach()
endfunction()
