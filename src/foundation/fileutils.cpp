/*
 * Implements the file helpers over POSIX calls. NativePath turns every path into '/'-separated
 * form before it reaches the system, so Windows-style text and long-path prefixes are accepted.
 * Opening goes through openPath, and FileHandle owns the descriptor it returns, so the file is
 * closed on every return path, as ReadFileText shows. CreateFolderPath is built on PathExists and
 * in turn backs SpecialFolderPath.
 */
#include "foundation/fileutils.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMaxShortPath = 260;

bool startsWith(const MString &s, const char16_t *prefix)
{
    return s.View().starts_with(std::u16string_view(prefix));
}

int openPath(const MString &path, int flags)
{
    const MString native = NativePath(path);
    if (native.IsEmpty())
        return -1;
    int fd;
    do {
        // The call is retried when a signal interrupts it. O_CLOEXEC keeps the descriptor out of
        // programs started with exec, and the process umask trims 0666 when a file is created.
        fd = ::open(native.ToUtf8().c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    // Without this check, assigning a handle to itself would close its own descriptor.
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

int FileHandle::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileHandle::Close()
{
    if (fd_ < 0)
        return true;
    const int rc = ::close(fd_);
    // The descriptor is cleared even when close fails, so the destructor never closes the same
    // number a second time.
    fd_ = -1;
    return rc == 0;
}

MString ToLongPath(const MString &path)
{
    // Paths shorter than 260 characters, and any that already contain "\\?", come back unchanged.
    if (path.Length() < kMaxShortPath || path.Find(MString(u"\\\\?")) >= 0)
        return path;
    // "\\server\share" loses its first backslash and becomes "\\?\UNC\server\share".
    if (startsWith(path, u"\\\\"))
        return MString(u"\\\\?\\UNC") + path.Mid(1, static_cast<int>(path.Length()));
    return MString(u"\\\\?\\") + path;
}

MString FromLongPath(const MString &path)
{
    if (path.Find(MString(u"\\\\?")) < 0)
        return path;
    // This reverses ToLongPath: "\\?\UNC\server\share" loses its seven prefix characters and gains
    // one backslash, giving "\\server\share".
    if (startsWith(path, u"\\\\?\\UNC"))
        return MString(u"\\") + path.Mid(7, static_cast<int>(path.Length()));
    if (startsWith(path, u"\\\\?\\"))
        return path.Mid(4, static_cast<int>(path.Length()));
    return path;
}

MString NativePath(const MString &path)
{
    return FromLongPath(path).Replace(MString(u"\\"), MString(u"/"), true);
}

bool PathExists(const MString &path)
{
    MString p = path.Trim();
    // One trailing separator is dropped, so "/tmp/" is checked as "/tmp"; a lone "/" is kept.
    if (p.Length() > 1 && (p[p.Length() - 1] == u'\\' || p[p.Length() - 1] == u'/'))
        p = p.Mid(0, static_cast<int>(p.Length()) - 1).Trim();
    if (p.IsEmpty())
        return false;
    struct stat st {};
    return ::stat(NativePath(p).ToUtf8().c_str(), &st) == 0;
}

bool CreateFolderPath(const MString &path)
{
    const MString native = NativePath(path.Trim());
    if (native.IsEmpty())
        return false;
    const std::u16string_view s = native.View();
    // Each prefix that ends before a '/' is made in turn, then the whole path: "/a/b" tries "/a"
    // and then "/a/b". The empty pieces from "//" are skipped.
    size_t at = s[0] == u'/' ? 1 : 0; // the root itself is never created
    while (at <= s.size()) {
        size_t slash = s.find(u'/', at);
        if (slash == std::u16string_view::npos)
            slash = s.size();
        if (slash > at) {
            const MString prefix(s.substr(0, slash));
            if (!PathExists(prefix)) {
                const std::string bytes = prefix.ToUtf8();
                // EEXIST is accepted because the folder may appear between the existence check and
                // mkdir.
                if (::mkdir(bytes.c_str(), 0777) != 0 && errno != EEXIST)
                    return false;
            }
        }
        at = slash + 1;
    }
    struct stat st {};
    // This confirms that the end of the path is a folder and not a file of that name.
    return ::stat(native.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolder(const MString &path)
{
    const MString native = NativePath(path);
    struct stat st {};
    return !native.IsEmpty() && ::stat(native.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolderHandle(int fd)
{
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int OpenForWriting(const MString &path) { return openPath(path, O_RDWR | O_CREAT | O_TRUNC); }
int OpenForReading(const MString &path) { return openPath(path, O_RDONLY); }

bool ReadFileText(const MString &path, int64_t maxBytes, std::string &out, std::string &why)
{
    out.clear();
    FileHandle file(OpenForReading(path));
    struct stat info {};
    // fstat works on the open descriptor, so the type and size belong to the very file that was
    // opened.
    if (!file || ::fstat(file.Get(), &info) != 0) {
        why = "cannot open the file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return false;
    }
    // The size is checked before the buffer is allocated.
    if (info.st_size > maxBytes) {
        why = "larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    out.resize(static_cast<size_t>(info.st_size));
    size_t fill = 0;
    while (fill < out.size()) {
        const ssize_t got = ::read(file.Get(), out.data() + fill, out.size() - fill);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes before the expected size means the file shrank while it was being read.
        if (got <= 0) {
            why = "short read";
            return false;
        }
        fill += static_cast<size_t>(got);
    }
    return true;
}
int OpenForUpdate(const MString &path) { return openPath(path, O_RDWR); }

MString SpecialFolderPath(int folderId)
{
    (void)folderId; // the application-data folder is the only one the program asks for
    MString base;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used. Otherwise HOME, and then the password entry,
    // supply the base that "/.config" is added to.
    if (xdg && xdg[0] == '/') {
        base = MString::FromUtf8(xdg);
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd *pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return MString();
        base = MString::FromUtf8(home) + u"/.config";
    }
    return CreateFolderPath(base) ? base : MString();
}
