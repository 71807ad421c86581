#pragma once
// The samples of a recording as a time-ordered stream of 13-byte records, thinned by a dead band,
// with a memory window in front of an optional file. The live buffer keeps only its window; the
// view buffer writes the sample part of a .cardio file while recording and reads it back for
// viewing. Layout of the file: a 32-bit header length L, L header bytes, then records to the end.

#include "foundation/fileutils.h"
#include "foundation/mfilestream.h"
#include "foundation/mlock.h"
#include "foundation/mstring.h"
#include "signal/background_sync.h"
#include "signal/recordsource.h"

#include <cstdint>
#include <limits>
#include <vector>

#pragma pack(push, 1)
struct CBData {
    uint8_t channel;
    float value;  // mV for electrode channels, input units for AI, 0 or 1 for DI
    double time;  // seconds since the first sample after the last rewind
};
#pragma pack(pop)
static_assert(sizeof(CBData) == 13, "CBData is the file's record layout");

class FileBuffer : public RecordSource {
public:
    static constexpr int kRecordSize = 13;
    static constexpr double kDeadBand = 0.01;
    static constexpr double kMaxGap = 0.1;
    static constexpr int kMinWindow = 10000;
    static constexpr int kMaxWindow = 10000000;
    static constexpr int kMaxChannels = 256; // the channel is one byte on disk
    // Read mode: a record whose time lies further than this from the latest one read cannot belong
    // to the recording (seconds).
    static constexpr double kMaxTimeJump = 3600.0;

    FileBuffer();
    ~FileBuffer() override;
    FileBuffer(const FileBuffer &) = delete;
    FileBuffer &operator=(const FileBuffer &) = delete;

    // Window bytes are clamped to 10000..10000000 and rounded down to whole pairs of records.
    // Writing with an empty name keeps only the window. False when the file could not be created
    // or opened; the buffer then still works on its window.
    bool Open(int windowBytes, int channels, const MString &fileName, bool writeMode);
    // Writes what the window still holds (write mode) and closes the file.
    void Close();
    // How far a flush takes the records.
    enum class FlushTo {
        System,   // into the file: the record survives the program being killed
        DiskSoon, // and onto the disk, synced on a thread of its own: it survives a power cut too
        Disk,     // and returns once they are there (a save)
    };
    // Write mode: puts the records the file has not yet got into it. The window keeps its records.
    // False when it could not (see WriteFailed); a failed sync shows at the next flush.
    bool Flush(FlushTo to = FlushTo::Disk);
    // Write mode: a write of records failed (a full disk, a file size limit, an I/O error). The file
    // keeps every record written before the failure and gets nothing more until the next rewind or
    // open; the window goes on working. WriteError says why, as the system put it.
    bool WriteFailed();
    MString WriteError();
    // Starts a new recording in the same buffer; in write mode the file is cut after the header.
    void Rewind();

    // Stores a batch of one channel, dropping samples that add nothing (see the dead band).
    bool Store(const double *values, const double *times, int count, int channel);
    // Samples later than this many seconds after the first one are not stored (a recording of a
    // set length); no limit unless set. Kept across rewinds.
    void SetTimeLimit(double seconds);
    // A sample closer than this to the last one kept is left out (mV; kDeadBand unless set). An
    // import from a database sets 0, so the file holds every value the database does. Back to
    // kDeadBand when the buffer is closed.
    void SetDeadBand(double millivolts);

    int HeaderLength();
    bool ReadHeader(void *buffer, int length);
    // Replaces the header and has the system keep it on disk. When its length changes, the file is
    // written anew beside the old one and renamed over it, so a crash or a full disk midway leaves
    // the old file whole.
    bool WriteHeader(const void *bytes, int length);

    // Searches from the cursor; read mode loads further parts of the file as needed.
    bool NextRecordOfChannel(int channel, CBData &record);
    bool PreviousRecordOfChannel(int channel, CBData &record);

    // The first point holds the channel's last record at or before `from`, wherever an earlier
    // read left the cursor: readers that share the buffer (a page redraw between an export's
    // seconds) must not change each other's samples.
    int ReadChannel(int channel, double from, double to, int count, double *values, double *times) override;
    // One walk over the records for up to kMaxReadTogether channels (more are read one by one), with
    // ReadChannel's points.
    static constexpr int kMaxReadTogether = 8;
    void ReadChannels(const int *channels, int channelCount, double from, double to, int count, double *const *values,
                      double *const *times, int *counts) override;
    bool ChannelHasRecords(int channel);
    // From the gaps between the channel's records around the cursor: a low percentile, so records
    // left out by the dead band (gaps of several samples) and jitter of live times do not count.
    double SampleSpacing(int channel) override;

    double FirstTime() override;
    double LastTime() override;
    // The time of the sample that started the recording; record times count from it. -1 while unset.
    double StartTime();
    // Whole records of all channels, in the file and (write mode) still in the window.
    int64_t RecordCount();
    // Read mode: the bytes from the first record that cannot belong to the recording (a channel out
    // of range, a time not after its channel's last or further than kMaxTimeJump from the latest,
    // a value or time that is not finite) to the end of the file; reading stops before them. What
    // a power cut can leave: zeros after the recording.
    int64_t DamagedTailBytes();

    bool IsOpen() const { return open_; }
    bool IsWriteMode() const { return writeMode_; }
    bool HasFile() const { return file_.Valid(); }
    const MString &FileName() const { return fileName_; }
    int ChannelCount() const { return static_cast<int>(channels_.size()); }
    int WindowCapacity() const { return capacity_; }

private:
    int RecordsInWindow() const { return held_ / kRecordSize; }
    CBData RecordAt(int index) const;
    void AppendRecord(const CBData &record);
    bool LoadForward();
    bool LoadBackward();
    bool StepToNext(int channel, CBData &record);
    bool StepToPrevious(int channel, CBData &record);
    void ReadFileBounds();
    // Read mode: where the records that belong to the recording end, from `from` on (a file position
    // at a record's start) to `end`.
    int64_t EndOfPlausibleRecords(int64_t from, int64_t end);
    bool ReplaceWithHeader(const void *bytes, int length);
    // Window bytes [from, to) to their place in the file; a failure stops all further writes.
    bool WriteWindow(int from, int to);
    bool FlushLocked(FlushTo to);
    void FailWrites(int error);

    // File primitives.
    bool OpenFile(bool forWriting, bool create);
    void CloseFile();
    int64_t FileSize();
    bool FileReadAt(int64_t position, void *data, int64_t length);
    bool FileWriteAt(int64_t position, const void *data, int64_t length);
    bool FileCut(int64_t size);

    MCriticalSection lock_;
    bool open_ = false;
    bool writeMode_ = false;
    MString fileName_;
    FileHandle file_;
    MFileStream stream_;

    double firstTime_ = 0;
    double lastTime_ = 0;
    double startTime_ = -1;
    bool timesSeen_ = false; // first and last time hold a sample's time
    double timeLimit_ = std::numeric_limits<double>::infinity();
    double deadBand_ = kDeadBand;

    std::vector<uint8_t> window_;
    int capacity_ = 13000;
    int held_ = 0;    // bytes held (write mode) or loaded (read mode)
    int flushed_ = 0; // write mode: the window's first bytes that are already in the file
    bool synced_ = true;      // write mode: nothing written since the last sync was asked for
    bool withSystem_ = true;  // write mode: nothing written since the stream last went to the system
    bool writeFailed_ = false;
    MString writeError_;
    int cursor_ = 0;  // record index in the window: searches run from the gap before it

    int64_t writePos_ = 4;  // write mode: where the window goes; read mode: end of the file
    int64_t loadedEnd_ = 4; // read mode: file position just after the loaded bytes
    int64_t recordsStart_ = 4;
    int64_t headerLength_ = 0;
    int64_t damagedTail_ = 0; // read mode

    std::vector<CBData> channels_;
    BackgroundSync sync_;
};
