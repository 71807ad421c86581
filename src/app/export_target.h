#pragma once
// The file an export writes, made whole before it takes the chosen name: the export goes into a
// work file beside it, which replaces the chosen file only when the export is done. A cancelled
// or failed export removes the work file and leaves whatever had that name untouched.

#include "foundation/mstring.h"

class ExportTarget {
public:
    explicit ExportTarget(const MString &path);
    ~ExportTarget();
    ExportTarget(const ExportTarget &) = delete;
    ExportTarget &operator=(const ExportTarget &) = delete;

    // Where the export writes.
    const MString &WorkPath() const { return work_; }
    // Gives the work file the chosen name; false when it could not (the work file is gone then).
    bool Commit();

private:
    MString path_;
    MString work_;
    bool committed_ = false;
};
