// The native tests' entry point. A test may leave fire-and-forget work running on the runtime
// (the tracking post after a launch, say); the process then ends at once after the results are
// out, rather than running the libraries' exit-time cleanup (the TLS library's among them) under
// a task that is still using them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}
