/*
 * Gathers log lines in one pending text, splits that text into separate lines when it is flushed,
 * and writes those lines to a file. AddLogLine only appends to the pending text; FlushPending or
 * FlushAll must run before SaveLines sees the new lines.
 */
#include "app/system_log.h"

#include <ctime>
#include <filesystem>
#include <fstream>

SystemLog::SystemLog() : timeText_(&SystemLog::LocalTimeText) {}

MString SystemLog::LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char text[16];
    // This gives eight characters, so with this time text every added line is at least ten
    // characters long and passes FlushPending's length test.
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return MString(text);
}

void SystemLog::AddLogLine(const MString &text)
{
    if (!pending_.IsEmpty())
        pending_ += u"\r\n";
    pending_ += timeText_();
    pending_ += u"> ";
    pending_ += text;
}

MString SystemLog::Move()
{
    MString moved = pending_;
    pending_ = MString();
    // One block may hold several lines; each becomes a line of its own.
    int start = 0;
    const int length = static_cast<int>(moved.Length());
    // Splits on CRLF. For "a\r\nb" (length 4) it yields "a", then "b", and start becomes 6, which
    // ends the loop. A text ending in CRLF adds an empty last line.
    while (start <= length) {
        int end = moved.Find(u"\r\n", start);
        if (end < 0)
            end = length;
        lines_.push_back(moved.Mid(start, end - start));
        start = end + 2;
    }
    return moved;
}

MString SystemLog::FlushPending()
{
    return pending_.Length() > 5 ? Move() : MString();
}

MString SystemLog::FlushAll()
{
    return pending_.IsEmpty() ? MString() : Move();
}

bool SystemLog::SaveLines(const MString &path) const
{
    if (path.IsEmpty())
        return false;
    // Written beside and renamed over the old log, so a failed write keeps the previous one.
    const std::filesystem::path target(path.ToUtf8());
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const MString &line : lines_)
            out << line.ToUtf8() << '\n';
        out.flush();
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (!ec)
        return true;
    std::filesystem::remove(temporary, ec);
    return false;
}
