// The main of the test programs of the layers below the platform: they install their own seams.
#include "tests/support/Runner.h"

int main(int argc, char** argv) { return kiln::test::runTests(argc, argv); }
