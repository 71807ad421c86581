#pragma once
// Rates without a termios constant (a pty, or an adapter with a free divisor). Kept apart because the
// kernel's termios2 header cannot share a file with the C library's termios.h.

// Sets input and output speed of an open, already configured terminal to `rate`; 0 or an errno value.
int SetFreeBaudRate(int fd, int rate);

// The output speed the terminal is set to, free rates included; -1 when it cannot be read.
int GetBaudRate(int fd);
