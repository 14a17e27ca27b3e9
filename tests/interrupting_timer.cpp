// Preloaded into the program by a test: a timer signal every millisecond,
// caught without SA_RESTART, so that every read or write that has to wait is
// cut short with EINTR, again and again.

#include <csignal>
#include <sys/time.h>

namespace {

void ignore(int /*signal*/) {}

__attribute__((constructor)) void start_interrupting()
{
    struct sigaction action {};
    action.sa_handler = ignore;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    const itimerval every_millisecond{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every_millisecond, nullptr);
}

} // namespace
