#pragma once
// MVarArray: one node of the key tree. A node has a key, a value and children kept sorted by key;
// trees serialise to a compact binary form and are stored on disk in the file container.

#include "foundation/mvariant.h"

#include <cstdint>
#include <memory>
#include <vector>

class MBaseStream;
class MStream;

class MVarArray {
public:
    static constexpr int32_t kMaxChildren = 100'000;
    // Deeper nesting than any of the program's data needs; bounds the reader's recursion.
    static constexpr int kMaxDepth = 1000;
    // The most a container file may hold: settings, rule bases and the like are kilobytes to a few
    // megabytes, so a larger claim is damage (or another format), refused before allocating.
    static constexpr int64_t kMaxFileBytes = 32 * 1024 * 1024;
    // The fewest bytes a serialised node takes: its child count and the kinds of key and value.
    static constexpr int64_t kMinNodeBytes = 12;

    MVariant Value;
    MVariant Key;

    MVarArray() = default;
    MVarArray(const MVarArray &other) { CopyFrom(other, true); }
    MVarArray &operator=(const MVarArray &other);
    MVarArray(MVarArray &&) noexcept = default;
    MVarArray &operator=(MVarArray &&) noexcept = default;
    ~MVarArray();

    // Index of the child with this key, or -1; with `create` a missing child is inserted in order.
    int IndexOf(const MVariant &key, bool create);
    int IndexOf(const MVariant &key) const;
    // The child for `key`, created when missing (the node itself if it cannot be created).
    MVarArray &Item(const MVariant &key);
    // The child for `key` or null; never creates.
    const MVarArray *Find(const MVariant &key) const;

    int ChildCount() const { return static_cast<int>(children_.size()); }
    MVarArray *Child(int index);
    const MVarArray *Child(int index) const;
    void RemoveAt(int index);
    bool SetChildCount(int count);
    void Clear() { children_.clear(); }
    void CopyFrom(const MVarArray &source, bool withKey);
    // Restores key order after children were filled by position (Read does this itself).
    void SortChildren();

    // The serialised node: int32 child count, key, value, then each child. A child count that is
    // negative, above kMaxChildren or more than the bytes left can hold fails the read.
    bool Write(MBaseStream &stream) const;
    bool Read(MBaseStream &stream);
    // The same, saying where the bytes stopped making sense.
    bool Read(MBaseStream &stream, MString &why);

    // The file container. A failed load leaves the tree as it was; a failed save leaves an
    // existing file as it was. A load takes the container's data only when the tree uses every
    // byte of it; `why` (when given) says what was wrong and where.
    bool SaveToFile(const MString &path) const;
    bool LoadFromFile(const MString &path, MString *why = nullptr);
    // The container's bytes from memory, as LoadFromFile parses a file's content.
    bool LoadFromMemory(const uint8_t *bytes, size_t length, MString *why = nullptr);

private:
    struct Search {
        bool found;
        int index; // the match, or the insertion place
    };
    Search Locate(const MVariant &key) const;
    bool ReadNode(MBaseStream &stream, int depth, MString &why);
    bool LoadFromStream(MStream &stream, MString &why);

    std::vector<std::unique_ptr<MVarArray>> children_;
};
