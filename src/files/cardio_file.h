#pragma once
// Writing the current record's header into its .cardio file and opening a .cardio file for
// viewing. The samples reach the file through the view buffer while recording; this class adds
// the header and reads it back, checking everything the file says before using it.

#include "files/cardio_header.h"
#include "files/cardio_host.h"
#include "signal/bufproxy.h"

class CardioFile {
public:
    static constexpr double kMinRecordSeconds = 2.0;

    CardioFile(BufProxy &buffers, CardioHost &host) : buffers_(buffers), host_(host) {}

    // Stores name, notes and date in the header and writes it to the view buffer's file (in device
    // mode first moving the buffer onto `path`). In device mode the header says whether the record
    // is `unfinished` (a recording under way); a viewed record that was left unfinished is marked
    // whole. False, with a message, when the file could not be written.
    bool WriteRecord(const MString &path, bool unfinished = false);
    // Opens a .cardio file (or imports an EDF file) for viewing.
    bool OpenRecord(const MString &path);
    // The opened record was left by a recording that never ended (the program was killed).
    bool OpenedUnfinished() const;

    const CardioHeader &Header() const { return header_; }
    // The filter preset the opened record was made with, or -1.
    int RecordFilterIndex() const { return filterIndex_; }

    static bool IsEdfPath(const MString &path);

private:
    // The file could not be opened: logged with `why`, told with `text` (and `shownWhy` when
    // given), and nothing of it or of the record before it stays open.
    void FailToOpen(const MString &path, const char16_t *text, const MString &why, const MString &shownWhy = {});

    BufProxy &buffers_;
    CardioHost &host_;
    CardioHeader header_;
    int filterIndex_ = -1;
};
