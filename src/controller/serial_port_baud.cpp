// Custom baud rates through the kernel's termios2 interface. Kept in its own file because the
// kernel's termbits header and the C library's <termios.h> define the same names.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace serial_detail {

bool set_custom_baudrate(int fd, int baudrate) {
    if (baudrate <= 0) return false;
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_cflag &= ~(CBAUD << IBSHIFT);
    t.c_cflag |= BOTHER << IBSHIFT;
    t.c_ispeed = static_cast<speed_t>(baudrate);
    t.c_ospeed = static_cast<speed_t>(baudrate);
    if (ioctl(fd, TCSETS2, &t) != 0) return false;
    // A driver may round or ignore the request; read back what it took.
    struct termios2 check {};
    if (ioctl(fd, TCGETS2, &check) != 0) return false;
    const auto got = static_cast<long>(check.c_ospeed);
    return got > 0 && (got * 100 >= static_cast<long>(baudrate) * 97) && (got * 100 <= static_cast<long>(baudrate) * 103);
}

}  // namespace serial_detail
