#pragma once
// A read error that means the device is gone for good (unplugged, or its terminal closed), as
// opposed to one a link may live through.

#include <cerrno>

inline bool IsHangup(int error) { return error == EIO || error == ENXIO || error == ENODEV; }
