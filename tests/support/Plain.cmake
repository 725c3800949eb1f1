# The part of the test support that links no test framework, shared by the tests and the benchmarks:
# temporary bundles (core/TempBundle), and the header-only core/TempFolder.h, core/Surface.h,
# render/TestDirector.h, render/ImageFixtures.h, scene/TestGLView.h, scene/RunningScreen.h and
# audio/SoundFiles.h.
add_library(kiln_support_core STATIC ${CMAKE_CURRENT_LIST_DIR}/core/TempBundle.cpp)
target_include_directories(kiln_support_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kiln_support_core PUBLIC kiln_core)
