// What every test program runs: the sanitizer settings, a private documents folder, silent audio,
// then every test.
#include "tests/support/Runner.h"
#include "tests/support/SanitizerOptions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"; }
const char* __lsan_default_options() { return KILN_LSAN_OPTIONS; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __tsan_default_options()
{
    return "suppressions=" KILN_SANITIZER_DIR "/tsan.supp:halt_on_error=1:second_deadlock_stack=1";
}
}

namespace {

// The folder this process made for the application's documents, and the process that owns it (a
// death test's forked child exits through the same handlers and must not remove its parent's).
std::string ownDocuments;
pid_t owner = 0;

void removeOwnDocuments()
{
    if (!ownDocuments.empty() && getpid() == owner) {
        std::error_code ignored;
        std::filesystem::remove_all(ownDocuments, ignored);
    }
}

// Unless the caller chose one, the documents folder is a fresh folder of this process: the default
// lies under $HOME, outside the test's reach and shared by every test process running at once.
void useOwnDocumentsFolder()
{
    if (getenv("KILN_DOCUMENTS_DIR"))
        return;
    char pattern[] = "/tmp/kiln-documents-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    ownDocuments = pattern;
    owner = getpid();
    setenv("KILN_DOCUMENTS_DIR", (ownDocuments + "/Documents").c_str(), 1);
    atexit(removeOwnDocuments);
}

} // namespace

namespace kiln::test {

int runTests(int argc, char** argv)
{
    useOwnDocumentsFolder();
    // No sound card is assumed: OpenAL Soft renders to its null output unless told otherwise.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // llvmpipe starts one rasteriser thread per core in every test process; ctest runs many at once.
    setenv("LP_NUM_THREADS", "2", 0);
    setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace kiln::test
