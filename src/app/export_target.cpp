#include "app/export_target.h"

#include "foundation/fileutils.h"

#include <cstdio>
#include <string>

namespace {

std::string SystemPath(const MString &path) { return NativePath(path).ToUtf8(); }

} // namespace

ExportTarget::ExportTarget(const MString &path) : path_(path)
{
    // A name of our own that nothing else in the folder uses.
    for (int n = 0;; ++n) {
        work_ = path + u".part" + (n == 0 ? MString() : MString::FromInt64(n));
        if (!PathExists(work_))
            break;
    }
}

ExportTarget::~ExportTarget()
{
    if (!committed_)
        std::remove(SystemPath(work_).c_str());
}

bool ExportTarget::Commit()
{
    // rename() replaces an existing file of that name in one step.
    committed_ = std::rename(SystemPath(work_).c_str(), SystemPath(path_).c_str()) == 0;
    return committed_;
}
