#pragma once
// Writing the current record's header into its .cardio file and opening a .cardio file for
// viewing. The samples reach the file through the view buffer while recording; this class adds
// the header and reads it back, checking everything the file says before using it. It returns
// what happened; the program shows the messages and fills its fields from the results.

#include "files/cardio_header.h"
#include "signal/bufproxy.h"

#include <functional>
#include <vector>

// A text for the user or the log, in pieces: the program's own pieces go through the interface
// language where the text is shown, file names and reasons do not.
struct CardioText {
    struct Piece {
        MString text;
        bool own = false;
    };
    std::vector<Piece> pieces;

    CardioText &Own(const MString &text);
    CardioText &Plain(const MString &text);
    bool IsEmpty() const { return pieces.empty(); }
    // The whole text, the own pieces through `translate` (as written without one).
    MString Text(const std::function<MString(const MString &)> &translate = {}) const;
};

// What a written header takes from the program: the start page's record fields and the live state.
struct CardioWriteFields {
    MString name, notes;
    // The acquisition clock's start and the present moment, days since 30 December 1899.
    double startDate = 0;
    double now = 0;
    // True while samples come from the attachment (rather than from a viewed file).
    bool deviceMode = false;
    int filterPreset = 0;
    bool hasChestLead = false;
    // The chest-electrode annotations of the record; none when null.
    const MVarArray *annotations = nullptr;
};

struct CardioWriteResult {
    bool ok = false;
    // A file was started on the path (it goes into the recent list).
    bool newFile = false;
    // Why it failed: a line for the log and a message for the user; empty on success.
    CardioText log, message;
};

struct CardioOpenOutcome {
    enum Status {
        Missing, // no such file: nothing is said, nothing changes
        Refused, // said in `message`; nothing of it or of the record before it stays open
        Opened,
    };
    Status status = Missing;
    // The .cardio file viewed now (an imported file's new one); empty when refused. A record too
    // short to view is named here too: the program forgets it once it has said so.
    MString fileName;
    // Lines for the log, in order (an import's note, a damaged part left out, a refusal's reason).
    std::vector<CardioText> log;
    // For the user: why the file was refused, or that it holds no record (`tooShort`).
    CardioText message;
    bool tooShort = false;
    // The opened record's fields.
    MString name, notes;
    double date = 0;
    bool hasChestLead = false;
    // The chest-electrode annotations the header stores (empty without a chest lead).
    MVarArray annotations;
};

class CardioFile {
public:
    static constexpr double kMinRecordSeconds = 2.0;

    explicit CardioFile(BufProxy &buffers) : buffers_(buffers) {}

    // Stores name, notes and date in the header and writes it to the view buffer's file (in device
    // mode first moving the buffer onto `path`). In device mode the header says whether the record
    // is `unfinished` (a recording under way); a viewed record that was left unfinished is marked
    // whole. Not ok, with the reason, when the file could not be written.
    CardioWriteResult WriteRecord(const MString &path, const CardioWriteFields &fields, bool unfinished = false);
    // Opens a .cardio file (or imports an EDF file or a WFDB record) for viewing.
    CardioOpenOutcome OpenRecord(const MString &path);
    // The opened record was left by a recording that never ended (the program was killed).
    bool OpenedUnfinished() const;

    const CardioHeader &Header() const { return header_; }
    // The filter preset the opened record was made with, or -1.
    int RecordFilterIndex() const { return filterIndex_; }

    static bool IsEdfPath(const MString &path);

private:
    // The file could not be opened: the outcome says `text` (and `shownWhy` when given) and logs
    // `why`, and nothing of it or of the record before it stays open.
    void FailToOpen(CardioOpenOutcome &out, const MString &path, const char16_t *text, const MString &why,
                    const CardioText &shownWhy);

    BufProxy &buffers_;
    CardioHeader header_;
    int filterIndex_ = -1;
};
