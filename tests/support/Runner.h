// The body of every test program's main: each layer's main installs what its tests read from the
// layers above, then runs this.
#pragma once

namespace kiln::test {

int runTests(int argc, char** argv);

} // namespace kiln::test
