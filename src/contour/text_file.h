#pragma once
// Whole small files (templates, rule sources) read and written through the program's file stream.

#include "foundation/mstring.h"

#include <cstdint>
#include <string>

// False with the reason when the file cannot be read or is larger than `maxBytes`.
bool ReadSmallFile(const MString &path, int64_t maxBytes, std::string &bytes, MString &error);
bool WriteSmallFile(const MString &path, const std::string &bytes, MString &error);
