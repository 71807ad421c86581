#pragma once
// How the signal path reports to the user: the application hands in its log and translator, so the
// signal code runs the same in the program, the command line and the tests.

#include <string>
#include <string_view>

class SignalLog {
public:
    virtual ~SignalLog() = default;
    virtual void AddLogLine(const std::u16string &text) = 0;
    virtual std::u16string Translate(std::u16string_view text) const { return std::u16string(text); }
};
