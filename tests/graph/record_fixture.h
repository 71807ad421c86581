#pragma once
// Records made in the test: leads II and III (and optionally the chest channel) sampled from
// functions into a real record buffer that keeps its samples in memory.

#include "signal/filebuffer.h"
#include "signal/leads.h"

#include <functional>
#include <memory>
#include <vector>

namespace graphtest {

using Signal = std::function<double(double)>;

struct RecordSignals {
    double seconds = 30;
    double rate = 250; // samples per second
    Signal ii = [](double) { return 0.0; };
    Signal iii = [](double) { return 0.0; }; // not stored when empty
    Signal chest; // stored only when set
};

inline std::unique_ptr<FileBuffer> MakeRecord(const RecordSignals &s)
{
    auto buffer = std::make_unique<FileBuffer>();
    buffer->Open(FileBuffer::kMaxWindow, kStoredChannelCount, MString(), true);
    std::vector<double> t, a, b, c;
    const int n = static_cast<int>(s.seconds * s.rate) + 1;
    for (int i = 0; i < n; ++i) {
        const double x = i / s.rate;
        t.push_back(x);
        a.push_back(s.ii(x));
        if (s.iii)
            b.push_back(s.iii(x));
        if (s.chest)
            c.push_back(s.chest(x));
    }
    buffer->Store(a.data(), t.data(), n, LeadII);
    if (s.iii)
        buffer->Store(b.data(), t.data(), n, LeadIII);
    if (s.chest)
        buffer->Store(c.data(), t.data(), n, LeadV);
    return buffer;
}

} // namespace graphtest
