#include "platform/serial_baud.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

int SetFreeBaudRate(int fd, int rate)
{
    if (rate <= 0)
        return EINVAL;
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return errno;
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(rate);
    t.c_ospeed = static_cast<speed_t>(rate);
    if (ioctl(fd, TCSETS2, &t) != 0)
        return errno;
    // Drivers round to what their divisor allows, and some ignore the request: read back what was
    // set and accept it within the tolerance of a serial line (about 3 %).
    if (ioctl(fd, TCGETS2, &t) != 0)
        return errno;
    const long difference = static_cast<long>(t.c_ospeed) - rate;
    return (difference < 0 ? -difference : difference) <= rate / 33 ? 0 : EINVAL;
}

int GetBaudRate(int fd)
{
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return -1;
    return static_cast<int>(t.c_ospeed);
}
