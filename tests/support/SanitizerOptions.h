// The leak checker's options, in one place for every test process (tests/support/Runner.cpp) and for
// every program a test starts (as LSAN_OPTIONS). KILN_SANITIZER_DIR names the suppressions' folder.
#pragma once

// intercept_tls_get_addr=0: the runtime's record of the dynamic thread-local storage of the libraries
// loaded at run time (the GL driver's) was seen to hold a bogus range at exit (log_threads=1 showed
// "DTLS 13 at 0x00000000138a-0x00180000248c" on the main thread while the driver's worker threads
// were ending), and the leak checker's tracer, scanning it, died on signal 11 after the tests had
// passed. The fault lies in the runtime, not in the program; the project keeps nothing in dynamic
// thread-local storage, so no pointer the check needs lives there.
#define KILN_LSAN_OPTIONS "suppressions=" KILN_SANITIZER_DIR "/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
