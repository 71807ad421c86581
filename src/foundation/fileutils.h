#pragma once
// File and folder utilities on MString paths, over POSIX file descriptors. Both '/' and '\'
// separate folders; the long-path prefix functions are kept as pure text functions.

#include "foundation/mstring.h"

#include <cstdint>
#include <string>

// An open file descriptor that closes itself.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle &&other) noexcept : fd_(other.Release()) {}
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle() { Close(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    explicit operator bool() const { return Valid(); }
    int Release();
    // False when closing reported an error (a write that did not reach the disk).
    bool Close();

private:
    int fd_ = -1;
};

// Windows long-path forms: "\\?\" before long local paths, "\\?\UNC" for long network paths.
MString ToLongPath(const MString &path);
MString FromLongPath(const MString &path);

// The path as this system names it: long-path prefix removed, '\' turned into '/'.
MString NativePath(const MString &path);

bool PathExists(const MString &path);
// The path names a folder (a file's reader says so rather than "cannot read" or "too short").
bool IsFolder(const MString &path);
bool IsFolderHandle(int fd);
// Creates every missing folder along the path; true when they all exist afterwards.
bool CreateFolderPath(const MString &path);

// A descriptor, or -1. Writing truncates or creates; reading and updating need an existing file.
int OpenForWriting(const MString &path);
int OpenForReading(const MString &path);
int OpenForUpdate(const MString &path);

// The whole of a regular file of at most `maxBytes` bytes. False, with `why`, for a missing or
// unreadable file, a folder, or a larger file.
bool ReadFileText(const MString &path, int64_t maxBytes, std::string &out, std::string &why);

enum SpecialFolder { sfAppData = 0x1A };
// The per-user application-data base ($XDG_CONFIG_HOME or ~/.config), created when missing;
// empty when it cannot be found or made.
MString SpecialFolderPath(int folderId = sfAppData);
