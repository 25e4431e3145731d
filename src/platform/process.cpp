// Process setup: the standard descriptors and SIGPIPE.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void proc_fix_std_fds(void) {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free descriptor, so counting up from 0 it normally yields fd
        // itself and needs no dup2.
        int nfd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (nfd >= 0 && nfd != fd) {
            dup2(nfd, fd);
            close(nfd);
        }
    }
}

// Writing to a closed pipe then fails with EPIPE instead.
void proc_ignore_sigpipe(void) { signal(SIGPIPE, SIG_IGN); }
