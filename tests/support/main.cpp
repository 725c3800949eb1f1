// The main of every test program, and the sanitizer settings the test programs run with.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"; }
const char* __lsan_default_options() { return "suppressions=" KILN_SANITIZER_DIR "/lsan.supp:print_suppressions=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __tsan_default_options()
{
    return "suppressions=" KILN_SANITIZER_DIR "/tsan.supp:halt_on_error=1:second_deadlock_stack=1";
}
}

int main(int argc, char** argv)
{
    // No sound card is assumed: OpenAL Soft renders to its null output unless told otherwise.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // llvmpipe starts one rasteriser thread per core in every test process; ctest runs many at once.
    setenv("LP_NUM_THREADS", "2", 0);
    setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
