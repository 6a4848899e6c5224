#pragma once
// Runs a system call again while a signal interrupts it before it did
// anything (-1 with EINTR); any other result is the caller's.

#include <sys/types.h>

#include <cerrno>

template <typename Call>
ssize_t RetryInterrupted(Call call) {
    for (;;) {
        ssize_t n = call();
        if (n >= 0 || errno != EINTR) return n;
    }
}
