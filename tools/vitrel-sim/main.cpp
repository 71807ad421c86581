// vitrel-sim: a simulated Vitrel attachment on a pseudo-terminal. Prints the terminal's path on the
// first line of stdout, then runs until SIGINT, SIGTERM or SIGHUP, or until a fault pulls the cable.
#include "sim/engine/vitrel_simulator.h"

#include "corvanta_version.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <string>
#include <vector>

using namespace vitrelsim;

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("vitrel-sim %s\n", CORVANTA_VERSION_STRING);
        return 0;
    }
    SimOptions options;
    std::string error;
    switch (parseSimArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case ParseResult::Help:
        std::fputs(simUsage(), stdout);
        return 0;
    case ParseResult::Error:
        std::fprintf(stderr, "vitrel-sim: %s\n%s", error.c_str(), simUsage());
        return 2;
    case ParseResult::Ok:
        break;
    }
    // Signals are taken by this thread alone, through sigtimedwait below; the worker never sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    VitrelSimulator simulator(options);
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "vitrel-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", simulator.ptyPath().c_str());
    std::fflush(stdout);
    const DeviceProfile &p = simulator.profile();
    std::fprintf(stderr, "vitrel-sim: %s variant, firmware %d, hardware %d, %d Hz per channel%s%s\n",
                 variantName(p.variant), p.firmware, p.hardware, options.rate,
                 options.linkPath.empty() ? "" : ", link ", options.linkPath.c_str());

    const timespec step{0, 100 * 1000 * 1000};
    while (!simulator.finished()) {
        const int caught = sigtimedwait(&signals, nullptr, &step);
        if (caught == SIGINT || caught == SIGTERM || caught == SIGHUP)
            break;
    }
    if (simulator.finished())
        std::fprintf(stderr, "vitrel-sim: the cable was pulled (close-after)\n");
    simulator.stop();
    return 0;
}
