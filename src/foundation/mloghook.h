#pragma once
// A log line goes to whatever the application hands in (the system log); without a hook it goes to
// stderr, so a library object still says why something went wrong in a bare program or a test.

#include <cstdio>
#include <functional>
#include <string>

using MLogHook = std::function<void(const std::string &line)>;

inline void WriteLogLine(const MLogHook &hook, const std::string &line)
{
    if (hook)
        hook(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}
