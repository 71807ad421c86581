#pragma once
// The two record buffers and which of them samples go to and come from: the live buffer while
// nothing is recorded, the view buffer (the record's .cardio file) while recording or viewing.

#include "signal/filebuffer.h"

class BufProxy {
public:
    static constexpr int kLiveWindowBytes = 2000000;
    static constexpr int kViewWindowBytes = 1000000;
    static constexpr int kViewChannels = 14;

    // The live buffer is a window only, on the seven stored channels.
    BufProxy() { live.Open(kLiveWindowBytes, kStoredChannels, MString(), true); }

    // The view buffer while a recording runs or a file is viewed, otherwise the live buffer.
    void SelectActive(bool recording, bool viewingFile) { active_ = recording || viewingFile ? &view : &live; }
    FileBuffer &Active() { return *active_; }
    bool ViewIsActive() const { return active_ == &view; }

    FileBuffer live;
    FileBuffer view;

private:
    static constexpr int kStoredChannels = 7;
    FileBuffer *active_ = &live;
};
