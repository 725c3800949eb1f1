// The main of the platform's and the game's test programs: the platform's seams are installed first,
// as the program entry does.
#include "kiln/platform/ios/Platform.h"
#include "tests/support/Runner.h"

int main(int argc, char** argv)
{
    kiln::installPlatform();
    return kiln::test::runTests(argc, argv);
}
