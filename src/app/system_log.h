#pragma once
// The system log: lines of "local time> text" gather in PendingLog; the interface refresh moves
// them into the on-screen log, and closing the program writes the on-screen lines to the .log file.

#include "foundation/mstring.h"

#include <functional>
#include <vector>

class SystemLog
{
public:
    // Local time of day as shown in front of each line; replaceable so tests get fixed texts.
    using TimeText = std::function<MString()>;

    SystemLog();
    void SetTimeText(TimeText timeText) { timeText_ = std::move(timeText); }

    // Callers translate their texts first.
    void AddLogLine(const MString &text);
    const MString &PendingLog() const { return pending_; }

    // Moves PendingLog into the on-screen lines when it is longer than 5 characters; returns the
    // text moved (empty when nothing was) so that the view can show it.
    MString FlushPending();
    // Moves PendingLog whatever its length (used on close so the last line is never lost).
    MString FlushAll();

    void ClearLines() { lines_.clear(); }
    const std::vector<MString> &Lines() const { return lines_; }

    // Writes the on-screen lines to path, replacing the previous file. Fails silently by result.
    bool SaveLines(const MString &path) const;

    static MString LocalTimeText();

private:
    MString Move();

    TimeText timeText_;
    MString pending_;
    std::vector<MString> lines_;
};
